#include "combat_fixture.h"
