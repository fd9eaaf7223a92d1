/*
 * Builds the in-process backend from the options for the data folder, or compiles to a plain
 * refusal when the embedded backend is switched off. Both variants report failure as null with
 * `error` filled in.
 */
#include <exception>

#include "engine/log.h"
#include "platform/local/local_backend_service.h"

namespace platform::local {

std::unique_ptr<BackendService> OpenEmbeddedBackend(engine::World& world,
                                                    const std::string& dataFolder,
                                                    std::string& error,
                                                    const std::string& storeSecret) {
#if SHORTSTUD_EMBEDDED_BACKEND
    auto options = EmbeddedBackendOptions(dataFolder, error);
    // The options are returned even on failure, so `error` is the only sign. The caller must pass
    // it in empty, or a good start is taken for a failed one.
    if (!error.empty()) return nullptr;
    options.storeSecret = storeSecret;
    try {
        std::shared_ptr<services::backend::Api> api = services::backend::CreateBackend(options);
        return std::make_unique<LocalBackendService>(world, std::move(api));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
#else
    (void)world;
    (void)dataFolder;
    (void)storeSecret;
    error = "this build has no embedded backend";
    return nullptr;
#endif
}

}  // namespace platform::local
