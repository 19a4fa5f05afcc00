// XCB's replies, freed with free(), as RAII; and the requests the pacer's
// pieces share.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace desktop {

template <typename T>
struct FreedReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreedReply<T>>;

// The atom named so, XCB_ATOM_NONE when the server gives none (a round trip).
[[nodiscard]] std::uint32_t internAtom(xcb_connection_t* c, const char* name);

// A round trip: what the server was sent before has been handled.
void sync(xcb_connection_t* c);

}  // namespace desktop
