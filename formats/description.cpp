#include "description.h"
