// The system proxy reader: the merge over services, proxy addresses from the
// environment, GNOME's settings (memory backend), and credentials reaching
// the object from http_proxy only.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/proxy/EnvironmentProxySource.h"
#include "platform/proxy/FakeProxySource.h"
#include "platform/proxy/GnomeProxySource.h"
#include "platform/proxy/MacOSXProxySettings.h"
#include "platform/proxy/ProxyAddress.h"

namespace {

using proxy::ProxyService;
namespace fs = std::filesystem;

// GNOME's settings are written and read in memory, never in the user's dconf.
const bool kMemoryBackend = (setenv("GSETTINGS_BACKEND", "memory", 1), true);

std::string allFields(const MacOSXProxySettings &s) {
    return s.HTTPProxy + "|" + s.HTTPSProxy + "|" + s.FTPProxy + "|" + s.NoProxy + "|" +
           std::to_string(s.HTTPPort) + "|" + std::to_string(s.HTTPSPort) + "|" + std::to_string(s.FTPPort) +
           "|" + s.HTTPUser + "|" + s.HTTPPassword;
}

struct Expected {
    bool httpEnable;
    std::string httpProxy;
    int httpPort;
};

TEST(MacOSXProxySettings, MergesServicesPerProtocolInOrder) {
    struct Case {
        const char *name;
        std::vector<ProxyService> services;
        Expected http;
    };
    const std::vector<Case> cases = {
        {"no services", {}, {false, "", 0}},
        {"empty service", {{}}, {false, "", 0}},
        {"first enabling service wins",
         {{{"HTTPEnable", true}, {"HTTPProxy", std::string("a.example")}, {"HTTPPort", std::int64_t{3128}}},
          {{"HTTPEnable", true}, {"HTTPProxy", std::string("b.example")}, {"HTTPPort", std::int64_t{8080}}}},
         {true, "a.example", 3128}},
        {"a value the enabling service lacks keeps the earlier one",
         {{{"HTTPEnable", false}, {"HTTPProxy", std::string("a.example")}, {"HTTPPort", std::int64_t{3128}}},
          {{"HTTPEnable", true}, {"HTTPProxy", std::string("b.example")}}},
         {true, "b.example", 3128}},
        {"no enabling service: the last carrying each key",
         {{{"HTTPProxy", std::string("a.example")}, {"HTTPPort", std::int64_t{1}}},
          {{"HTTPEnable", false}, {"HTTPProxy", std::string("b.example")}}},
         {false, "b.example", 1}},
        {"enable as number 1", {{{"HTTPEnable", std::int64_t{1}}}}, {true, "", 0}},
        {"enable as number 2", {{{"HTTPEnable", std::int64_t{2}}}}, {false, "", 0}},
        {"enable as number 0", {{{"HTTPEnable", std::int64_t{0}}}}, {false, "", 0}},
        {"values of the wrong type are not read",
         {{{"HTTPEnable", std::string("1")},
           {"HTTPPort", std::string("3128")},
           {"HTTPProxy", std::int64_t{7}}}},
         {false, "", 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MacOSXProxySettings s{proxy::FakeProxySource(c.services)};
        EXPECT_EQ(s.HTTPEnable, c.http.httpEnable);
        EXPECT_EQ(s.HTTPProxy, c.http.httpProxy);
        EXPECT_EQ(s.HTTPPort, c.http.httpPort);
        if (c.services.empty()) {
            EXPECT_FALSE(s.HTTPSEnable || s.FTPEnable || s.FTPPassive);
            EXPECT_EQ(allFields(s), "||||0|0|0||");
        }
    }
}

TEST(MacOSXProxySettings, ProtocolsAreIndependentAndPassiveIsReadWhileOff) {
    const MacOSXProxySettings s{proxy::FakeProxySource({
        {{"HTTPEnable", true},
         {"HTTPProxy", std::string("web.example")},
         {"HTTPPort", std::int64_t{80}},
         {"FTPEnable", false},
         {"FTPPassive", true}},
        {{"HTTPEnable", true},
         {"HTTPProxy", std::string("late.example")},
         {"HTTPSEnable", true},
         {"HTTPSProxy", std::string("tls.example")},
         {"HTTPSPort", std::int64_t{443}}},
    })};
    EXPECT_TRUE(s.HTTPEnable);
    EXPECT_EQ(s.HTTPProxy, "web.example");
    EXPECT_EQ(s.HTTPPort, 80);
    EXPECT_TRUE(s.HTTPSEnable);
    EXPECT_EQ(s.HTTPSProxy, "tls.example");
    EXPECT_EQ(s.HTTPSPort, 443);
    EXPECT_FALSE(s.FTPEnable);
    EXPECT_TRUE(s.FTPPassive);
}

TEST(ProxyAddress, ReadsHostPortAndCredentials) {
    struct Case {
        std::string value;
        bool usable;
        std::string host;
        int port;
        std::string user = {}, password = {};
    };
    const std::vector<Case> cases = {
        {"http://proxy.example:3128/", true, "proxy.example", 3128},
        {"proxy.example:8080", true, "proxy.example", 8080},
        {"HTTP://proxy.example", true, "proxy.example", proxy::kDefaultProxyPort},
        {"http://alice:s3cret@proxy.example:3128", true, "proxy.example", 3128, "alice", "s3cret"},
        {"http://al@ce:p@ss@proxy.example:3128", true, "proxy.example", 3128, "al@ce", "p@ss"},
        {"http://a%40b:p%3Aw%25d@proxy.example:3128", true, "proxy.example", 3128, "a@b", "p:w%d"},
        {"http://alice@proxy.example:3128", true, "proxy.example", 3128, "alice", ""},
        {"http://alice:p%0Aw@proxy.example:3128", true, "proxy.example", 3128}, // no line break: left out
        {"http://[::1]:3128", true, "[::1]", 3128},
        {"  10.0.0.1:80  ", true, "10.0.0.1", 80},
        {"", false, "", 0},
        {"socks5://proxy.example:1080", false, "", 0},
        {"https://proxy.example:443", false, "", 0},
        {"proxy.example:0", false, "", 0},
        {"proxy.example:65536", false, "", 0},
        {"proxy.example:80x", false, "", 0},
        {"proxy.example:", false, "", 0},
        {"-x.example:80", false, "", 0},
        {"proxy example:80", false, "", 0},
        {"proxy.example\n:80", false, "", 0},
        {"a:b:c", false, "", 0},
        {"[::1", false, "", 0},
        {"user:pass@", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const auto address = proxy::ParseProxyAddress(c.value);
        ASSERT_EQ(address.has_value(), c.usable);
        if (address) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
            EXPECT_EQ(address->user, c.user);
            EXPECT_EQ(address->password, c.password);
        }
    }
}

TEST(EnvironmentProxySource, LowerCaseFirstThenUpperCaseAndNoProxyKept) {
    std::map<std::string, std::string> env = {
        {"http_proxy", "http://alice:s3cret@lower.example:3128"},
        {"HTTP_PROXY", "upper.example:1"},
        {"HTTPS_PROXY", "tls.example:8443"},
        {"ftp_proxy", ""},
        {"FTP_PROXY", "ftp.example:21"},
        {"NO_PROXY", "localhost,.internal"},
    };
    const proxy::EnvironmentProxySource source([&env](const char *name) -> const char * {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
    const MacOSXProxySettings s{source};
    EXPECT_TRUE(s.HTTPEnable);
    EXPECT_EQ(s.HTTPProxy, "lower.example");
    EXPECT_EQ(s.HTTPPort, 3128);
    EXPECT_TRUE(s.HTTPSEnable);
    EXPECT_EQ(s.HTTPSProxy, "tls.example");
    EXPECT_TRUE(s.FTPEnable);
    EXPECT_EQ(s.FTPProxy, "ftp.example");
    EXPECT_EQ(s.FTPPort, 21);
    EXPECT_EQ(s.NoProxy, "localhost,.internal");
    // http_proxy's user name and password go with the HTTP values, and only there.
    EXPECT_EQ(s.HTTPUser, "alice");
    EXPECT_EQ(s.HTTPPassword, "s3cret");
    env["https_proxy"] = "http://bob:hunter2@tls.example:8443";
    const MacOSXProxySettings tls{source};
    EXPECT_EQ(tls.HTTPSProxy, "tls.example");
    EXPECT_EQ(allFields(tls).find("hunter2"), std::string::npos);
    EXPECT_EQ(allFields(tls).find("bob"), std::string::npos);

    env = {{"http_proxy", "socks5://x:1"}};
    EXPECT_TRUE(source.Services().empty());
}

bool haveProxySchema() {
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

void setGnome(const char *schema, const char *key, GVariant *value) {
    GSettings *settings = g_settings_new(schema);
    ASSERT_TRUE(g_settings_set_value(settings, key, value));
    g_object_unref(settings);
}

TEST(GnomeProxySource, ManualModeSwitchesOnAndCredentialsStayBehind) {
    ASSERT_TRUE(kMemoryBackend);
    if (!haveProxySchema())
        GTEST_SKIP() << "org.gnome.system.proxy is not installed (gsettings-desktop-schemas)";
    setGnome("org.gnome.system.proxy.http", "host", g_variant_new_string("gnome.example"));
    setGnome("org.gnome.system.proxy.http", "port", g_variant_new_int32(3129));
    setGnome("org.gnome.system.proxy.http", "use-authentication", g_variant_new_boolean(TRUE));
    setGnome("org.gnome.system.proxy.http", "authentication-user", g_variant_new_string("bob"));
    setGnome("org.gnome.system.proxy.http", "authentication-password", g_variant_new_string("hunter2"));
    setGnome("org.gnome.system.proxy.https", "host", g_variant_new_string("gtls.example"));
    setGnome("org.gnome.system.proxy.https", "port", g_variant_new_int32(8443));

    // Mode "none": host and port are passed on, the proxy stays off.
    MacOSXProxySettings off{proxy::GnomeProxySource()};
    EXPECT_FALSE(off.HTTPEnable);
    EXPECT_EQ(off.HTTPProxy, "gnome.example");
    EXPECT_EQ(off.HTTPPort, 3129);

    setGnome("org.gnome.system.proxy", "mode", g_variant_new_string("manual"));
    const char *hosts[] = {"localhost", "127.0.0.0/8"};
    setGnome("org.gnome.system.proxy", "ignore-hosts", g_variant_new_strv(hosts, 2));
    MacOSXProxySettings on{proxy::GnomeProxySource()};
    EXPECT_TRUE(on.HTTPEnable);
    EXPECT_EQ(on.HTTPProxy, "gnome.example");
    EXPECT_TRUE(on.HTTPSEnable);
    EXPECT_EQ(on.HTTPSPort, 8443);
    EXPECT_FALSE(on.FTPEnable); // no FTP host
    EXPECT_EQ(on.NoProxy, "localhost,127.0.0.0/8");
    EXPECT_EQ(allFields(on).find("hunter2"), std::string::npos);
    EXPECT_EQ(allFields(on).find("bob"), std::string::npos);

    // The environment comes first; GNOME still supplies what it leaves off.
    setenv("http_proxy", "env.example:3128", 1);
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    const MacOSXProxySettings both{proxy::SystemProxySource()};
    unsetenv("http_proxy");
    EXPECT_EQ(both.HTTPProxy, "env.example");
    EXPECT_EQ(both.HTTPPort, 3128);
    EXPECT_EQ(both.HTTPSProxy, "gtls.example");
}

TEST(GnomeProxySource, MissingSchemasGiveNoService) {
    const fs::path empty = fs::path(testing::TempDir()) / "no-schemas";
    fs::create_directories(empty);
    EXPECT_TRUE(proxy::GnomeProxySource(empty.string()).Services().empty());
    EXPECT_TRUE(proxy::GnomeProxySource((empty / "absent").string()).Services().empty());
    const MacOSXProxySettings s{proxy::GnomeProxySource(empty.string())};
    EXPECT_FALSE(s.HTTPEnable);
    EXPECT_EQ(allFields(s), "||||0|0|0||");
}

TEST(MacOSXProxySettings, DefaultConstructorReadsTheInstalledSource) {
    proxy::setProxySource(std::make_shared<proxy::FakeProxySource>(
        std::vector<ProxyService>{{{"HTTPEnable", true}, {"HTTPProxy", std::string("fake.example")}}}));
    const MacOSXProxySettings s;
    proxy::setProxySource(nullptr);
    EXPECT_EQ(s.HTTPProxy, "fake.example");
}

} // namespace
