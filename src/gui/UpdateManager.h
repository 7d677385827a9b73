#pragma once

#include "NavigatorKey.h"

// The self-update. Holds the application-wide navigator handle.
class UpdateManager
{
public:
    static NavigatorKey &navigatorKey();
};
