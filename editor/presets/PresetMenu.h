#pragma once

#include "editor/controls/ComboBoxWithClickCallback.h"
#include "framework/ProgramBankAggregator.h"

// The preset selector's list: one sub-menu per bank with its programs, the
// "Current preset" and "Current bank" sub-menus and the "New Preset" and
// "New Bank" commands, with the identifiers that tell a choice apart.
class PresetMenu
{
public:
    enum Command
    {
        newPreset = 100000,
        revertPreset = 100001,
        renamePreset = 100002,
        savePreset = 100003,
        deletePreset = 100004,
        copyPreset = 100005,
        pastePreset = 100006,
        newBank = 100007,
        renameBank = 100008,
        deleteBank = 100009
    };

    // "Save into Bank" bank b is saveIntoBank + b.
    static constexpr int saveIntoBank = 1000000;
    // Program p of bank b is 1001 + 1000 b + p while b < 99 and p < 999.
    // Further programs are numbered extendedPrograms + extendedBankStride b
    // + p, above every other identifier; programs beyond that range are not
    // listed (the previous and next buttons still reach them).
    static constexpr int extendedPrograms = 100000000;
    static constexpr int extendedBankStride = 100000;

    struct Choice
    {
        enum class Kind
        {
            nothing,
            command,
            program,
            saveIntoBank
        };
        Kind kind = Kind::nothing;
        int command = 0;
        int bank = -1;
        int program = -1;
    };

    // The identifier of program p of bank b; 0 when it has none.
    static int programId(int bank, int program);
    // What an identifier chose; nothing for 0 and for identifiers that stand
    // for nothing.
    static Choice decode(int id);

    // Rebuilds the selector's list from the banks and selects the current
    // program, all without notification. Nothing while a choice the user has
    // just made waits to be delivered.
    static void rebuild(ComboBoxWithClickCallback& selector, const Vantor::ProgramBankAggregator& banks,
                        bool clipboardHoldsAPreset);
};
