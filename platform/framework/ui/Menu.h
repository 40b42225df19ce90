#pragma once
// Menus of the framework: a tree of menu items, each with a name (the key by
// which handlers are bound and code finds it), a caption, a keyboard shortcut
// in the framework's notation ("Cmd+N"; Cmd is Ctrl here), automatic enabling
// and an Action event. A menu bar is the root of such a tree; a window shows
// it in its own Qt menu bar and registers its shortcuts.
//
// Before a menu of the bar opens, and before a shortcut acts, the enabling
// pass runs for the front window:
//   1. every item with AutoEnable is enabled exactly when something would
//      handle it (its own Action, a menu handler of the focused control, of
//      the front window or of the application, or the framework's own handling
//      of the Edit items in a text field and of the Quit item); every other
//      item is disabled;
//   2. the EnableMenuItems events of the focused control, the front window and
//      the application run, in this order, and set the explicit states.
// A chosen item then goes to its own Action, the focused control's handler,
// the front window's, the application's and last the framework's own
// handling; a handler that returns true ends the chain.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QKeySequence;

namespace fw {

class Window;

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    // Items of the special kinds the framework places itself.
    enum class Role { Normal, Quit, Preferences, About };

    explicit MenuItem(std::string name = {}, std::string text = {}, std::string shortcut = {});
    virtual ~MenuItem();
    MenuItem(const MenuItem &) = delete;
    MenuItem &operator=(const MenuItem &) = delete;

    const std::string &Name() const { return name_; }
    void SetName(const std::string &name) { name_ = name; }
    const std::string &Text() const { return text_; }
    void SetText(const std::string &text);
    bool IsSeparator() const { return text_ == "-"; }
    // The framework's notation: "Cmd+N", "Cmd+Shift+S", "Option+X", "Cmd+,".
    const std::string &KeyboardShortcut() const { return shortcut_; }
    void SetKeyboardShortcut(const std::string &shortcut);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool on) { autoEnable_ = on; }
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    const std::string &Tag() const { return tag_; }
    void SetTag(const std::string &tag) { tag_ = tag; }
    Role ItemRole() const { return role_; }
    void SetRole(Role role) { role_ = role; }

    // --- The tree ------------------------------------------------------------
    int Count() const { return static_cast<int>(children_.size()); }
    // Child i, null outside 0 … Count-1.
    MenuItem *Item(int i) const;
    std::shared_ptr<MenuItem> ItemPtr(int i) const;
    void Append(std::shared_ptr<MenuItem> item);
    // Convenience: appends a new plain item and returns it.
    std::shared_ptr<MenuItem> Append(const std::string &name, const std::string &text,
                                     const std::string &shortcut = {});
    void Insert(int index, std::shared_ptr<MenuItem> item);
    void Remove(int index);
    void RemoveAll();
    MenuItem *Parent() const { return parent_; }
    MenuItem *Root();
    // The direct child of that name; null when none.
    MenuItem *Child(const std::string &name) const;
    // This item or any item below it with that name; null when none.
    MenuItem *FindItem(const std::string &name);
    // Whether the item shows as a submenu (it has children or was made one).
    bool IsMenu() const { return forcedMenu_ || !children_.empty(); }
    void SetIsMenu(bool on);

    // --- Events ---------------------------------------------------------------
    // The item's own Action; true means handled.
    std::function<bool()> OnAction;
    virtual bool Event_Action();
    // Whether the item handles its Action itself (a subclass that implements
    // Event_Action says true).
    virtual bool HasOwnAction() const { return static_cast<bool>(OnAction); }

    // --- Acting ----------------------------------------------------------------
    // What choosing the item does: the enabling pass on its menu bar for the
    // front window (the given one, else Window::Front()), then, when the item
    // is enabled, the handler chain. True when a handler took it.
    bool Trigger(Window *front = nullptr);
    // The handler chain alone, without the enabling pass; nothing for a
    // disabled item.
    bool Dispatch(Window *front);

    // --- Qt side ------------------------------------------------------------------
    // The action that stands for the item in its parent menu (a submenu's
    // menu action for a menu).
    QAction *Action();
    // The item's popup menu (created on first use).
    QMenu *Menu();
    // Called after the tree or a shortcut changed (menu bars rebuild).
    int AddChangeListener(std::function<void()> listener);
    void RemoveChangeListener(int id);

private:
    void placeChild(const std::shared_ptr<MenuItem> &child, int index);
    void unplaceChild(MenuItem &child);
    void replaceInParent(QAction *old);
    void updateActionText();
    void notifyChanged();
    void aboutToShow();

    std::string name_;
    std::string text_;
    std::string shortcut_;
    bool enabled_ = true;
    bool autoEnable_ = true;
    bool checked_ = false;
    bool forcedMenu_ = false;
    std::string tag_;
    Role role_ = Role::Normal;
    MenuItem *parent_ = nullptr;
    std::vector<std::shared_ptr<MenuItem>> children_;
    std::unique_ptr<QAction> action_;
    std::unique_ptr<QMenu> menu_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
    bool dispatchOnTrigger_ = true;
    friend MenuItem *PopupContextualMenu(MenuItem &, int, int);
};

// The root of a menu bar: its children are the menus.
class MenuBar : public MenuItem {
public:
    MenuBar() : MenuItem("MenuBar", "") {}
};

// A program's menu bar class whose one instance the application and its
// windows share: built on first use, dropped by Release (end of the program,
// tests), after which Shared builds a new one.
template <typename Bar> class SharedMenuBar : public MenuBar {
public:
    static std::shared_ptr<Bar> Shared() {
        if (!slot())
            slot() = std::make_shared<Bar>();
        return slot();
    }
    static void Release() { slot().reset(); }

private:
    static std::shared_ptr<Bar> &slot() {
        static std::shared_ptr<Bar> instance;
        return instance;
    }
};

// One item of a menu written as a table row.
struct MenuItemDef {
    const char *name;
    const char *caption;
    const char *shortcut;
    MenuItem::Role role = MenuItem::Role::Normal;
};
// Appends to bar the menu (name, caption) holding these items, each with
// automatic enabling; returns the menu.
MenuItem &AppendMenu(MenuItem &bar, const std::string &name, const std::string &caption,
                     std::initializer_list<MenuItemDef> items);

// The Qt key sequence of a shortcut in the framework's notation; empty when
// the text names no key.
QKeySequence ShortcutKeySequence(const std::string &shortcut);

// The enabling pass for bar with front as the front window (may be null).
void UpdateMenuItems(MenuItem &bar, Window *front);

// Shows a contextual menu built from base's items at the global position and
// returns the chosen item (null when dismissed). Under the dialog script the
// script chooses the item by its caption.
MenuItem *PopupContextualMenu(MenuItem &base, int globalX, int globalY);

} // namespace fw
