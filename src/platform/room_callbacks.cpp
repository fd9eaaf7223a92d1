#include "platform/room_callbacks.h"
