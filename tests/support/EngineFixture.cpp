/*
 * Runs the server and site for engine tests, points the service variables at that server and
 * replaces the sandbox on request.
 */
#include "EngineFixture.h"

namespace testsupport {

bool EngineFixture::startSite()
{
    if (!m_server.start())
        return false;
    if (!m_site)
        m_site = std::make_unique<VideoSite>(m_server);
    return true;
}

void EngineFixture::standInForServices() const
{
    qputenv("QUOR_VIDEO_SITE_URL", m_server.baseUrl().toUtf8());
    qputenv("QUOR_PLAYLIST_SERVICE_URL", m_server.baseUrl().toUtf8());
}

bool EngineFixture::newSandbox(Tools tools)
{
    // The old sandbox is destroyed before the new one is built, so the two never coexist.
    m_sandbox.reset();
    m_sandbox = std::make_unique<DownloadSandbox>(tools);
    return m_sandbox->isReady();
}

} // namespace testsupport
