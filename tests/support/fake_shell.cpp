#include "support/fake_shell.h"
