#pragma once
// The two preset menus of the main window. The type menu lists the preset
// files of the preset store (MClipmori::cds); choosing a type fills the item
// menu with that file's items and the description field with its description.
// Choosing an item fills the command text with the item's command templates;
// the item menu keeps those templates (CnvCmd) for the next job.
//
// Choosing happens by the user or by code (setting ListIndex), and the change
// handling runs at once, nested in the call that chose. Each menu acts only
// once the window has linked it to its partner controls. The command list of
// the running job (clb) is emptied on every change, except while a job runs:
// the run owns that list then.
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/PopupMenu.h"

class TransSettingMenuClass;

class TransTypeMenuClass : public fw::PopupMenu {
public:
    // The item menu, the description field and the command list it fills.
    TransSettingMenuClass *SList = nullptr;
    fw::EditField *TransDesc = nullptr;
    fw::Listbox *clb = nullptr;
    // True while a job runs, so clb is left alone; unset means never.
    std::function<bool()> ClbInUse;

    void Event_Change() override;
    // Fills the menu from the preset store (reading it when there is none) and
    // chooses the first type.
    void SetTransData();
};

class TransSettingMenuClass : public fw::PopupMenu {
public:
    fw::PopupMenu *tclb = nullptr;
    fw::EditField *SelectedCommandsEF = nullptr;
    fw::Listbox *clb = nullptr;
    std::function<bool()> ClbInUse;
    // The command text as last loaded or applied.
    std::string SelectOriginalCommand;
    // The templates the next job takes, in order.
    std::vector<std::string> CnvCmd;

    void Event_Change() override;
    // No item to choose (a type without items, or no type): like a change to
    // an item without templates, the templates, the remembered text, the field
    // and the command list are emptied, so no job takes another preset's
    // commands.
    void ClearChoice();
    // Takes an edited command text as the templates (see CommandsFromText).
    void ApplyCommandText(const std::string &text);

    // "Command<k>=<template>" and two line ends for each template.
    static std::string CommandText(const std::vector<std::string> &templates);
    // The templates of a command text: of each line, everything after its
    // first "=" (templates hold "=" themselves: "title=", "scale="); lines
    // without a value are skipped. CR LF and CR count as line ends too.
    static std::vector<std::string> CommandsFromText(const std::string &text);

private:
    void emptyCommandList();
};
