#pragma once
#include "lower/high/High.h"
