#pragma once
// Picture downloads over libcurl, on one worker thread that runs every transfer at once. The
// bounds of WebRequestOptions are applied to each request: verified TLS, http only when allowed,
// a limited number of redirects (to http or https only), a connect and a total timeout, a body
// size limit checked while the body arrives, and no connections to this machine or the local
// network unless allowed (checked on the resolved address, so a name cannot sneak past it).
#include <memory>

#include "platform/web_download.h"

namespace platform::curl {

class CurlWebDownloader final : public WebDownloader {
  public:
    CurlWebDownloader();
    ~CurlWebDownloader() override;
    CurlWebDownloader(const CurlWebDownloader&) = delete;
    CurlWebDownloader& operator=(const CurlWebDownloader&) = delete;

    std::shared_ptr<WebRequest> Get(const std::string& url,
                                    const WebRequestOptions& options) override;

  private:
    struct Worker;
    std::unique_ptr<Worker> _worker;
};

}  // namespace platform::curl
