/*
 * Registers a font held in the module's resources for as long as the object lives; a missing
 * resource leaves nothing registered.
 */
#include "win32_carried_face.h"

#include "resource_ids.h"

namespace macro {

CarriedFace::CarriedFace(HMODULE module) {
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(BANMACRO_LABEL_FACE), RT_RCDATA);
  if (found == nullptr) return;
  const HGLOBAL loaded = LoadResource(module, found);
  void* const data = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr || size == 0) return;
  DWORD fonts = 0;
  // Fonts added from memory are visible to this process alone.
  handle_ = AddFontMemResourceEx(data, size, nullptr, &fonts);
}

CarriedFace::~CarriedFace() {
  if (handle_ != nullptr) RemoveFontMemResourceEx(handle_);
}

}  // namespace macro
