#pragma once

#include "DownloadSandbox.h"
#include "FixtureServer.h"
#include "VideoSite.h"

#include <memory>

namespace testsupport {

// What an engine test stands on, kept by the test class:
//  - startSite(), in initTestCase: a FixtureServer on 127.0.0.1 with a VideoSite on it, kept for
//    the whole test case (the site's media are made by ffmpeg, once per video);
//  - newSandbox(), in init: a fresh DownloadSandbox (tools folder, save folder as "downloadPath",
//    the other preferences cleared), so that no test sees another's files or choices;
//  - makeManager(): an engine over that sandbox, with the knobs the test varies.
// The server and the site exist only after startSite(), the sandbox only after newSandbox(). A
// test that needs a place of its own beside it (fake tools next to the real ones, a sandbox that
// must be gone when the test ends) makes a DownloadSandbox itself.
class EngineFixture
{
public:
    // Starts the server and puts the video site on it; false when the server cannot listen.
    bool startSite();
    // Lets the server also play the video site of watch addresses (QUOR_VIDEO_SITE_URL) and the
    // playlist service (QUOR_PLAYLIST_SERVICE_URL), for this process.
    void standInForServices() const;
    FixtureServer &server() { return m_server; }
    const FixtureServer &server() const { return m_server; }
    VideoSite &site() { return *m_site; }

    // Replaces the sandbox with a fresh one; false when its tools folder could not be made.
    bool newSandbox(Tools tools = Tools::System);
    // Removes the sandbox and its folders.
    void dropSandbox() { m_sandbox.reset(); }
    const DownloadSandbox &sandbox() const { return *m_sandbox; }

    std::unique_ptr<DownloadManager> makeManager(EngineKnobs knobs = {}) const
    {
        return m_sandbox->makeManager(std::move(knobs));
    }

private:
    FixtureServer m_server;
    std::unique_ptr<VideoSite> m_site;
    std::unique_ptr<DownloadSandbox> m_sandbox;
};

} // namespace testsupport
