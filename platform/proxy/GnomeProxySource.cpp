#include "platform/proxy/GnomeProxySource.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/proxy/ProxyAddress.h"

namespace proxy {

namespace {

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct UnrefSchema {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
struct UnrefSource {
    void operator()(GSettingsSchemaSource *source) const { g_settings_schema_source_unref(source); }
};
struct UnrefVariant {
    void operator()(GVariant *value) const { g_variant_unref(value); }
};
using SettingsPtr = std::unique_ptr<GSettings, UnrefObject>;
using SchemaPtr = std::unique_ptr<GSettingsSchema, UnrefSchema>;
using SourcePtr = std::unique_ptr<GSettingsSchemaSource, UnrefSource>;
using VariantPtr = std::unique_ptr<GVariant, UnrefVariant>;

// One schema's settings, or none when the schema is not installed.
class Settings {
public:
    Settings(GSettingsSchemaSource *source, const char *schemaId) {
        if (!source)
            return;
        schema_.reset(g_settings_schema_source_lookup(source, schemaId, TRUE));
        if (schema_)
            settings_.reset(g_settings_new_full(schema_.get(), nullptr, nullptr));
    }
    bool exists() const { return settings_ != nullptr; }

    // The key's value when the schema has the key with that type.
    VariantPtr value(const char *key, const GVariantType *type) const {
        if (!settings_ || !g_settings_schema_has_key(schema_.get(), key))
            return nullptr;
        VariantPtr value(g_settings_get_value(settings_.get(), key));
        if (!value || !g_variant_is_of_type(value.get(), type))
            return nullptr;
        return value;
    }
    std::optional<std::string> text(const char *key) const {
        const VariantPtr v = value(key, G_VARIANT_TYPE_STRING);
        if (!v)
            return std::nullopt;
        return std::string(g_variant_get_string(v.get(), nullptr));
    }
    std::optional<std::int64_t> number(const char *key) const {
        const VariantPtr v = value(key, G_VARIANT_TYPE_INT32);
        if (!v)
            return std::nullopt;
        return g_variant_get_int32(v.get());
    }
    std::optional<std::string> list(const char *key) const {
        const VariantPtr v = value(key, G_VARIANT_TYPE_STRING_ARRAY);
        if (!v)
            return std::nullopt;
        std::string joined;
        gsize count = 0;
        std::unique_ptr<const gchar *, decltype(&g_free)> items(g_variant_get_strv(v.get(), &count), &g_free);
        for (gsize i = 0; i < count; ++i) {
            if (!joined.empty())
                joined += ',';
            joined += items.get()[i];
        }
        return joined;
    }

private:
    SchemaPtr schema_;
    SettingsPtr settings_;
};

} // namespace

std::vector<ProxyService> GnomeProxySource::Services() const {
    SourcePtr own;
    GSettingsSchemaSource *source = nullptr;
    if (schemaDirectory_.empty()) {
        source = g_settings_schema_source_get_default();
    } else {
        GError *error = nullptr;
        own.reset(
            g_settings_schema_source_new_from_directory(schemaDirectory_.c_str(), nullptr, FALSE, &error));
        if (error)
            g_error_free(error);
        source = own.get();
    }
    const Settings root(source, "org.gnome.system.proxy");
    if (!root.exists())
        return {};
    const bool manual = root.text("mode").value_or("") == "manual";

    struct Protocol {
        const char *schema;
        const char *enable;
        const char *port;
        const char *server;
    };
    static const Protocol kProtocols[] = {
        {"org.gnome.system.proxy.http", kHTTPEnable, kHTTPPort, kHTTPProxy},
        {"org.gnome.system.proxy.https", kHTTPSEnable, kHTTPSPort, kHTTPSProxy},
        {"org.gnome.system.proxy.ftp", kFTPEnable, kFTPPort, kFTPProxy},
    };
    ProxyService service;
    for (const Protocol &protocol : kProtocols) {
        const Settings settings(source, protocol.schema);
        const std::string host = settings.text("host").value_or("");
        const bool usableHost = IsProxyHostName(host);
        if (usableHost)
            service[protocol.server] = host;
        if (const auto port = settings.number("port"); port && *port >= 0 && *port <= 65535)
            service[protocol.port] = *port;
        if (root.text("mode"))
            service[protocol.enable] = manual && usableHost;
    }
    if (const auto ignore = root.list("ignore-hosts"))
        service[kNoProxy] = *ignore;
    return {service};
}

} // namespace proxy
