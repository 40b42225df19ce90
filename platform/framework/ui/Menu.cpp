/*
 * Keeps a tree of menu items in step with Qt's menus and passes a chosen item along its handlers.
 * An item owns a plain QAction and, once one is needed, a QMenu; Action() picks which of them
 * stands in the parent, and changes that can flip the choice swap the old action for the new one.
 * A choice made in Qt is posted to the event loop and ends in Dispatch, while Trigger runs the
 * enabling pass first. Changes to the tree or a shortcut climb to the root, whose listeners are
 * called. Contextual menus switch the dispatching off and hand the chosen item back to the caller.
 */
#include "platform/framework/ui/Menu.h"

#include "platform/framework/AsciiCase.h"
#include "platform/framework/Text.h"
#include "platform/framework/Timer.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/EventGuard.h"
#include "platform/framework/ui/QtText.h"
#include "platform/framework/ui/Window.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include <cctype>

namespace fw {

// All parts but the last must be modifiers and the last is the key: "Cmd+Shift+S" splits into Cmd,
// Shift and S. One unknown modifier makes the whole result empty.
QKeySequence ShortcutKeySequence(const std::string &shortcut) {
    if (shortcut.empty())
        return {};
    // Split at "+", keeping a "+" that is itself the key ("Cmd++").
    std::vector<std::string> parts;
    std::string cur;
    for (std::size_t i = 0; i < shortcut.size(); ++i) {
        const char c = shortcut[i];
        // A "+" separates only when a part has been started. In "Cmd++" the first one ends "Cmd",
        // and the second, met with cur empty, becomes the key.
        if (c == '+' && !cur.empty()) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    if (parts.empty())
        return {};
    Qt::KeyboardModifiers mods;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = Lowercase(parts[i]);
        // Cmd takes Qt's Control modifier, so Ctrl is mapped to Meta to keep the two distinct.
        if (m == "cmd" || m == "command")
            mods |= Qt::ControlModifier;
        else if (m == "option" || m == "opt" || m == "alt")
            mods |= Qt::AltModifier;
        else if (m == "shift")
            mods |= Qt::ShiftModifier;
        else if (m == "ctrl" || m == "control")
            mods |= Qt::MetaModifier;
        else
            return {};
    }
    const std::string &key = parts.back();
    int code = 0;
    if (key.size() == 1) {
        // Qt's codes for ASCII letters are those of the capitals, so "n" and "N" both give
        // Qt::Key_N.
        code = static_cast<unsigned char>(AsciiUpper(key[0]));
    } else {
        // Longer names such as "F5" are left to Qt's parser. Only a single key is accepted, and
        // its code is joined with the modifiers collected above.
        const QKeySequence named = QKeySequence::fromString(qstr(key), QKeySequence::PortableText);
        if (named.isEmpty() || named.count() != 1)
            return {};
        code = named[0].key();
    }
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(code)));
}

MenuItem::MenuItem(std::string name, std::string text, std::string shortcut)
    : name_(std::move(name)), text_(std::move(text)), shortcut_(std::move(shortcut)),
      action_(std::make_unique<QAction>()) {
    action_->setSeparator(IsSeparator());
    updateActionText();
    // The action is owned by this item and is also the context of the connection, so the captured
    // pointer is not used after the item is gone.
    QObject::connect(action_.get(), &QAction::triggered, action_.get(), [this] {
        // The root is asked as well because a contextual menu clears the flag on its base alone,
        // and the chosen item may lie levels below it.
        if (!dispatchOnTrigger_ || (Root() && !Root()->dispatchOnTrigger_))
            return;
        // Acted on after the menu has closed, so a handler may rebuild menus.
        std::weak_ptr<MenuItem> weak = weak_from_this();
        // The weak pointer lets the item be destroyed before the posted call runs, which then does
        // nothing. The same holds for an item that no shared_ptr owns. The front window is the one
        // at the time of the call, not of the click.
        PostToEventLoop([weak] {
            if (auto self = weak.lock())
                self->Dispatch(Window::Front());
        });
    });
}

// A child may outlive this item through another shared_ptr; a parent_ left in place would send its
// Root() through freed memory.
MenuItem::~MenuItem() {
    for (auto &child : children_)
        child->parent_ = nullptr;
    // The menu action of a submenu lives in menu_; the plain action is ours.
    menu_.reset();
    action_.reset();
}

void MenuItem::updateActionText() {
    // A separator's "-" only names the kind: a styled menu would draw it as a
    // caption beside the line.
    QString text = IsSeparator() ? QString() : qstr(text_);
    const QKeySequence seq = ShortcutKeySequence(shortcut_);
    // The shortcut is shown in the menu but acted on by the window (after the
    // enabling pass), so the menu's action carries no shortcut of its own.
    if (!seq.isEmpty())
        text += QChar('\t') + seq.toString(QKeySequence::NativeText);
    action_->setText(text);
    if (menu_)
        menu_->setTitle(qstr(text_));
}

// The text "-" turns the item into a separator and any other text turns it back, so the flag is
// refreshed along with the caption. Unlike SetKeyboardShortcut, this calls no change listener.
void MenuItem::SetText(const std::string &text) {
    text_ = text;
    action_->setSeparator(IsSeparator());
    updateActionText();
}

void MenuItem::SetKeyboardShortcut(const std::string &shortcut) {
    shortcut_ = shortcut;
    updateActionText();
    notifyChanged();
}

// Both actions are kept alike because either may come to stand in the parent. A menu created later
// copies enabled_ in Menu().
void MenuItem::SetEnabled(bool on) {
    enabled_ = on;
    action_->setEnabled(on);
    if (menu_)
        menu_->menuAction()->setEnabled(on);
}

// The first call makes the action checkable, and it stays so when the mark is taken off.
void MenuItem::SetChecked(bool on) {
    checked_ = on;
    action_->setCheckable(true);
    action_->setChecked(on);
}

MenuItem *MenuItem::Item(int i) const {
    if (i < 0 || i >= Count())
        return nullptr;
    return children_[static_cast<std::size_t>(i)].get();
}

std::shared_ptr<MenuItem> MenuItem::ItemPtr(int i) const {
    if (i < 0 || i >= Count())
        return nullptr;
    return children_[static_cast<std::size_t>(i)];
}

MenuItem *MenuItem::Root() {
    MenuItem *m = this;
    while (m->parent_)
        m = m->parent_;
    return m;
}

// Creating the popup does not make the item a submenu, since IsMenu looks only at forcedMenu_ and
// the children.
QMenu *MenuItem::Menu() {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setTitle(qstr(text_));
        menu_->menuAction()->setEnabled(enabled_);
        QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { aboutToShow(); });
    }
    return menu_.get();
}

// The answer changes when IsMenu() flips, so code about to change the children or forcedMenu_ must
// fetch the old action first.
QAction *MenuItem::Action() {
    return IsMenu() ? Menu()->menuAction() : action_.get();
}

void MenuItem::aboutToShow() {
    // The bar's own menus run the enabling pass; submenus and contextual
    // menus show the states they have.
    MenuItem *root = Root();
    if (parent_ && parent_ == root && root->dispatchOnTrigger_)
        UpdateMenuItems(*root, Window::Front());
}

// Call it after the change with the action from before it. The new action goes in front of the old
// one before that is removed; in the other order the position would be lost.
void MenuItem::replaceInParent(QAction *old) {
    if (!parent_ || !parent_->menu_ || old == Action())
        return;
    parent_->menu_->insertAction(old, Action());
    parent_->menu_->removeAction(old);
}

// Passing false to an item that has children leaves it a submenu.
void MenuItem::SetIsMenu(bool on) {
    QAction *old = Action();
    forcedMenu_ = on;
    replaceInParent(old);
    notifyChanged();
}

// The child is already in children_ at index, so its next sibling is at index + 1. For the last
// child before stays null, and Qt appends the action.
void MenuItem::placeChild(const std::shared_ptr<MenuItem> &child, int index) {
    QMenu *m = Menu();
    QAction *before = nullptr;
    if (index + 1 < Count())
        before = children_[static_cast<std::size_t>(index + 1)]->Action();
    m->insertAction(before, child->Action());
}

void MenuItem::unplaceChild(MenuItem &child) {
    if (menu_)
        menu_->removeAction(child.Action());
}

void MenuItem::Append(std::shared_ptr<MenuItem> item) {
    Insert(Count(), std::move(item));
}

std::shared_ptr<MenuItem> MenuItem::Append(const std::string &name, const std::string &text,
                                           const std::string &shortcut) {
    auto item = std::make_shared<MenuItem>(name, text, shortcut);
    Append(item);
    return item;
}

void MenuItem::Insert(int index, std::shared_ptr<MenuItem> item) {
    if (!item)
        return;
    if (index < 0)
        index = 0;
    if (index > Count())
        index = Count();
    if (item->parent_) {
        MenuItem *old = item->parent_;
        for (int i = 0; i < old->Count(); ++i)
            if (old->children_[static_cast<std::size_t>(i)] == item) {
                old->Remove(i);
                break;
            }
    }
    QAction *oldSelf = Action();
    children_.insert(children_.begin() + index, item);
    item->parent_ = this;
    replaceInParent(oldSelf); // a plain item that now has children becomes a submenu
    placeChild(item, index);
    // Comes last, so that listeners see the tree and Qt's menu already in agreement.
    notifyChanged();
}

void MenuItem::Remove(int index) {
    if (index < 0 || index >= Count())
        return;
    // This copy keeps the child alive past the erase, as its parent_ is still written afterwards.
    auto item = children_[static_cast<std::size_t>(index)];
    unplaceChild(*item);
    QAction *oldSelf = Action();
    children_.erase(children_.begin() + index);
    item->parent_ = nullptr;
    // Losing the last child turns the item back into a plain one, unless SetIsMenu has forced it
    // to be a menu.
    replaceInParent(oldSelf);
    notifyChanged();
}

// Goes through Remove for each child, so listeners are called once per child: three times for
// three children.
void MenuItem::RemoveAll() {
    while (Count() > 0)
        Remove(Count() - 1);
}

MenuItem *MenuItem::Child(const std::string &name) const {
    for (const auto &c : children_)
        if (c->name_ == name)
            return c.get();
    return nullptr;
}

// Searches depth first, starting with the item itself; of several items with the same name the
// first in menu order is found.
MenuItem *MenuItem::FindItem(const std::string &name) {
    if (name_ == name)
        return this;
    for (const auto &c : children_)
        if (MenuItem *found = c->FindItem(name))
            return found;
    return nullptr;
}

bool MenuItem::Event_Action() {
    return OnAction ? OnAction() : false;
}

// Listeners are called from the root's list only, so one added to an item that has a parent stays
// silent for as long as it has one.
int MenuItem::AddChangeListener(std::function<void()> listener) {
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void MenuItem::RemoveChangeListener(int id) {
    std::erase_if(listeners_, [id](const auto &p) { return p.first == id; });
}

void MenuItem::notifyChanged() {
    MenuItem *root = Root();
    // Works on a copy so that a listener may add or remove listeners. One removed during the round
    // is still called in it.
    const auto listeners = root->listeners_;
    for (const auto &l : listeners)
        if (l.second)
            l.second();
}

bool MenuItem::Dispatch(Window *front) {
    if (!enabled_ || IsSeparator())
        return false;
    // A handler may rebuild the menu and drop this item. Locking the weak pointer gives null for
    // an item without a shared_ptr, where shared_from_this would throw.
    std::shared_ptr<MenuItem> keep = weak_from_this().lock(); // alive through the chain
    const std::string name = name_;
    if (Guard<bool>("MenuItem " + name + ".Action", true, [this] { return Event_Action(); }))
        return true;
    // Looked up only after the item's own Action, so a focus moved by a declined Action counts.
    Control *focus = front ? front->Focus() : nullptr;
    if (focus && focus->HandleMenu(name))
        return true;
    if (front && front->HandleMenu(name))
        return true;
    if (Application *app = Application::Current(); app && app->HandleMenu(name))
        return true;
    // Quitting stands behind the application's handler, which can therefore prevent it by
    // returning true.
    if (role_ == Role::Quit) {
        Quit();
        return true;
    }
    if (focus && focus->BuiltinMenuAction(name))
        return true;
    return false;
}

// The pass may change enabled_, which Dispatch then tests, so it has to come first. An item
// without a parent has no bar to update and is dispatched with the state it has.
bool MenuItem::Trigger(Window *front) {
    if (!front)
        front = Window::Front();
    MenuItem *root = Root();
    if (root != this)
        UpdateMenuItems(*root, front);
    return Dispatch(front);
}

namespace {

// Submenus are always enabled, so they open even when nothing in them can be chosen. A plain item
// with AutoEnable off is disabled even if it has a handler, and needs an EnableMenuItems event to
// enable it.
void autoEnable(MenuItem &item, bool isRoot, Control *focus, Window *front, Application *app) {
    if (!isRoot && !item.IsSeparator()) {
        if (item.IsMenu()) {
            item.SetEnabled(true);
        } else {
            const std::string &n = item.Name();
            // Mirrors the stages of Dispatch. A stage added there must be added here too, or items
            // that only it handles stay disabled.
            const bool handled = item.HasOwnAction() ||
                                 (focus && (focus->HasMenuHandler(n) || focus->BuiltinMenuEnabled(n))) ||
                                 (front && front->HasMenuHandler(n)) || (app && app->HasMenuHandler(n)) ||
                                 item.ItemRole() == MenuItem::Role::Quit;
            item.SetEnabled(item.AutoEnable() && handled);
        }
    }
    for (int i = 0; i < item.Count(); ++i)
        autoEnable(*item.Item(i), false, focus, front, app);
}

} // namespace

// The events come after the automatic states because they override them. The application's runs
// last, so its setting wins over the control's and the window's.
void UpdateMenuItems(MenuItem &bar, Window *front) {
    Control *focus = front ? front->Focus() : nullptr;
    Application *app = Application::Current();
    autoEnable(bar, true, focus, front, app);
    if (focus)
        Guard(focus->Where("EnableMenuItems"), [focus] { focus->Event_EnableMenuItems(); });
    if (front)
        Guard(front->Where("EnableMenuItems"), [front] { front->Event_EnableMenuItems(); });
    if (app)
        Guard("App.EnableMenuItems", [app] { app->Event_EnableMenuItems(); });
}

namespace {

// Compares with Action(), the same object placeChild put into the menu, and descends into submenus
// because QMenu::exec can return an action from any level.
MenuItem *itemForAction(MenuItem &menu, QAction *action) {
    for (int i = 0; i < menu.Count(); ++i) {
        MenuItem *c = menu.Item(i);
        if (c->Action() == action)
            return c;
        if (c->IsMenu())
            if (MenuItem *found = itemForAction(*c, action))
                return found;
    }
    return nullptr;
}

// A submenu's own caption does not match, only plain items do. With equal captions the first in
// menu order is taken.
MenuItem *itemForCaption(MenuItem &menu, const std::string &caption) {
    for (int i = 0; i < menu.Count(); ++i) {
        MenuItem *c = menu.Item(i);
        if (!c->IsMenu() && !c->IsSeparator() && c->Text() == caption)
            return c;
        if (c->IsMenu())
            if (MenuItem *found = itemForCaption(*c, caption))
                return found;
    }
    return nullptr;
}

// Flattens the submenus in menu order. Disabled items are listed too; choosing one counts as no
// choice in PopupContextualMenu.
void collectCaptions(MenuItem &menu, std::vector<std::string> &out) {
    for (int i = 0; i < menu.Count(); ++i) {
        MenuItem *c = menu.Item(i);
        if (c->IsMenu())
            collectCaptions(*c, out);
        else if (!c->IsSeparator())
            out.push_back(c->Text());
    }
}

} // namespace

MenuItem *PopupContextualMenu(MenuItem &base, int globalX, int globalY) {
    // Must be set before exec, during which the chosen action is triggered. It is not set back, so
    // base remains a menu that leaves its choices to the caller.
    base.dispatchOnTrigger_ = false; // the caller handles the choice
    if (base.Count() == 0)
        return nullptr;
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::ContextMenu;
        collectCaptions(base, request.Buttons);
        auto answer = DialogScript::Take(request);
        // No answer, or one without a button, stands for dismissing the menu.
        if (!answer || !answer->Button)
            return nullptr;
        MenuItem *chosen = itemForCaption(base, *answer->Button);
        if (!chosen)
            DialogScript::ReportFailure("contextual menu has no item \"" + *answer->Button + "\"");
        else if (!chosen->Enabled())
            return nullptr;
        return chosen;
    }
    // Blocks until the menu closes and gives null when nothing was chosen.
    QAction *chosen = base.Menu()->exec(QPoint(globalX, globalY));
    return chosen ? itemForAction(base, chosen) : nullptr;
}

// Each row must supply name, caption and shortcut, with "" for no shortcut, because a std::string
// cannot be built from a null pointer. The returned reference is valid while the menu stays in bar
// or is otherwise owned.
MenuItem &AppendMenu(MenuItem &bar, const std::string &name, const std::string &caption,
                     std::initializer_list<MenuItemDef> items) {
    auto menu = std::make_shared<MenuItem>(name, caption);
    // Done before the menu joins the bar, so its submenu action is placed at once, and a menu with
    // an empty list still shows as a menu.
    menu->SetIsMenu(true);
    bar.Append(menu);
    for (const MenuItemDef &d : items) {
        auto item = std::make_shared<MenuItem>(d.name, d.caption, d.shortcut);
        item->SetRole(d.role);
        item->SetAutoEnable(true);
        menu->Append(item);
    }
    return *menu;
}

} // namespace fw
