// Resource ids shared by the resource scripts and the program.
#pragma once

#define BANMACRO_ICON 1
#define BANMACRO_LABEL_FACE 2
