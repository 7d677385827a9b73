/*
 * Hands every caller the same NavigatorKey, created on first use.
 */
#include "UpdateManager.h"

NavigatorKey &UpdateManager::navigatorKey()
{
    static NavigatorKey key;
    return key;
}
