// Pages never reach the network. The engine answers its own two schemes in
// this process, and every document it answers carries a content security
// policy that keeps the page's requests to them; what WebKit does on a
// page's behalf outside that policy is switched off here: early connections
// to the hosts of links (<link rel=preconnect>, and those WebKit opens on a
// link click before the navigation is decided, even one that is then
// refused), name lookups ahead of links and speculative loads.
#include "engine.h"

#include <webkit2/webkit2.h>

#include <cstring>

namespace sciter_engine {

std::string keepOffTheNetwork(WebKitSettings* settings) {
    static const char* const off[] = {"LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch",
                                      "LinkPrefetch"};
    bool found[sizeof off / sizeof off[0]] = {};
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        for (size_t k = 0; k < sizeof off / sizeof off[0]; ++k) {
            if (std::strcmp(webkit_feature_get_identifier(feature), off[k]) == 0) {
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
                found[k] = true;
            }
        }
    }
    webkit_feature_list_unref(features);
    std::string missing;
    for (size_t k = 0; k < sizeof off / sizeof off[0]; ++k)
        if (!found[k])
            missing += (missing.empty() ? "" : ", ") + std::string(off[k]);
    return missing;
}

} // namespace sciter_engine
