#include "editorstate.h"
