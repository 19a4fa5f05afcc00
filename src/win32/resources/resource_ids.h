// Resource ids shared by the resource script and the program.
#pragma once

#define BANMACRO_ICON 1
