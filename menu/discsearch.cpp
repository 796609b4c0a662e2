#include "discsearch.h"
