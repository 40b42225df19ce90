#pragma once
// Menu handlers bound by item name, as the application, its windows and their
// controls each keep them.
#include <functional>
#include <map>
#include <string>

namespace fw {

class MenuHandlerTable {
public:
    void Add(const std::string &itemName, std::function<bool()> handler) {
        handlers_[itemName] = std::move(handler);
    }
    bool Has(const std::string &itemName) const { return static_cast<bool>(Find(itemName)); }
    // The handler bound to the item, or an empty function. A copy, so a handler
    // may rebind its own item while it runs.
    std::function<bool()> Find(const std::string &itemName) const {
        auto it = handlers_.find(itemName);
        return it == handlers_.end() ? std::function<bool()>() : it->second;
    }

private:
    std::map<std::string, std::function<bool()>> handlers_;
};

} // namespace fw
