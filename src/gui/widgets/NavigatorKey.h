#pragma once

#include "widgets/Navigator.h"

#include <QPointer>

// The application-wide handle to the navigator: code without a screen of its own reaches the window
// through it (to open dialogs above the current page). Yields nothing while no navigator exists.
class NavigatorKey
{
public:
    // The application's handle (QuorApp::navigatorKey()).
    static NavigatorKey &application();

    Navigator *currentState() const { return m_navigator.data(); }
    // Installed once by the application frame.
    void install(Navigator *navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};
