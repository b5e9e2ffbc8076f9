// A separate program that the preset command tests run as child processes:
//
//   save <banks folder> <name prefix> <seconds> <seed> <report file>
//       Creates and saves presets in the bank "Factory" at random until the
//       time is up, through the preset commands with every window answered,
//       as fast as it can. Each preset whose command showed no error is
//       reported ("saved <name>") at once; errors are reported too.
//   readonly <banks folder> <report file>
//       Gives up root (when it runs as root) and creates a preset in a
//       folder it may not write to; reports the windows and the programs.
//   alert <mode> <report file>
//       Opens a real alert window through the product's dialog runner (needs
//       a display) and answers it: "type" (text and Return), "escape", or
//       "close-owner" (the owner is destroyed while the window is open).

#include "editor/presets/PresetMenu.h"
#include "editor/presets/PresetTestProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <grp.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

class Report
{
public:
    explicit Report(const char* path) : file(std::fopen(path, "w")) {}
    ~Report()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    bool isOpen() const { return file != nullptr; }
    // One line, on disk at once: a crash keeps what was reported.
    void line(const std::string& text)
    {
        std::fputs((text + "\n").c_str(), file);
        std::fflush(file);
    }

private:
    FILE* file;
};

std::string oneLine(const juce::String& text)
{
    return text.replace("\n", "\\n").toStdString();
}

// Answers every name prompt with the next name and every other window with
// OK; notes each window.
class AnsweringDialogs : public PresetDialogs
{
public:
    PresetDialogAnswer run(const PresetDialog& dialog, juce::Component&) override
    {
        seen.push_back(dialog.title + "|" + dialog.message);
        return {PresetDialog::ok, nextName};
    }

    juce::String nextName;
    std::vector<juce::String> seen;
};

int save(const std::string& folder, const std::string& prefix, double seconds, unsigned seed, Report& report)
{
    PresetTest::Processor processor(folder);
    AnsweringDialogs dialogs;
    PresetTest::Editor editor(processor, dialogs);
    std::mt19937 random(seed);
    std::vector<int> mine;
    int created = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // At random moments, as a user's saves come.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        Vantor::ProgramBank& bank = processor.currentBank();
        dialogs.seen.clear();
        std::string name;
        if (mine.empty() || random() % 3 != 0)
        {
            name = prefix + "-" + std::to_string(++created);
            dialogs.nextName = name;
            editor.commands.choose(PresetMenu::newPreset);
        }
        else
        {
            // Save an edit of one of this process's own presets.
            const int index = bank.indexOfProgram(
                Vantor::String((prefix + "-" + std::to_string(mine[random() % mine.size()])).c_str()));
            if (index < 0)
                continue;
            processor.selectProgram(index, false);
            name = PresetTest::text(bank.programs[index]->name);
            processor.getParameters()[1]->setValueNotifyingHost(static_cast<float>(random() % 100) / 100.0f);
            editor.commands.choose(PresetMenu::savePreset);
        }
        if (!dialogs.seen.empty() && dialogs.seen.back().startsWith("Error"))
        {
            report.line("error " + name + " " + oneLine(dialogs.seen.back()));
            continue;
        }
        if (name.rfind(prefix + "-", 0) == 0 && name.size() > prefix.size() + 1)
            mine.push_back(std::atoi(name.c_str() + prefix.size() + 1));
        report.line("saved " + name);
    }
    report.line("done");
    return 0;
}

int readOnly(const std::string& folder, Report& report)
{
    if (::geteuid() == 0)
    {
        // nobody: the folder's permissions then hold for this process.
        const gid_t nogroup = 65534;
        if (::setgroups(1, &nogroup) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
        {
            report.line("cannot give up root");
            return 2;
        }
    }
    report.line(std::string("uid ") + std::to_string(::geteuid()));
    PresetTest::Processor processor(folder);
    AnsweringDialogs dialogs;
    PresetTest::Editor editor(processor, dialogs);
    processor.getParameters()[0]->setValueNotifyingHost(0.9f);
    dialogs.nextName = "Blocked";
    editor.commands.choose(PresetMenu::newPreset);
    editor.commands.choose(PresetMenu::savePreset);
    for (const juce::String& window : dialogs.seen)
        report.line("window " + oneLine(window));
    report.line("programs " + processor.programNames(processor.currentBankIndex()));
    report.line(std::string("modified ") + (processor.currentProgram().isModified() ? "yes" : "no"));
    return 0;
}

int ignoreXError(void*, void*)
{
    return 0;
}

// Xvfb runs no window manager, so properties JUCE asks about do not exist
// there, and Xlib's default error handler would end the program. JUCE loads
// Xlib itself; the handler goes in before it opens the display.
void ignoreXErrors()
{
    using Handler = int (*)(void*, void*);
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr)
        return;
    if (auto* setHandler = reinterpret_cast<Handler (*)(Handler)>(::dlsym(xlib, "XSetErrorHandler")))
        setHandler(&ignoreXError);
}

int alert(const std::string& mode, Report& report)
{
    ignoreXErrors();
    auto owner = std::make_unique<juce::Component>();
    owner->setBounds(200, 150, 600, 400);
    owner->addToDesktop(0);
    owner->setVisible(true);

    juce::Rectangle<int> windowBounds;
    // Acts on the window once it is open and modal.
    auto act = [&]
    {
        auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (window == nullptr)
            return false;
        windowBounds = window->getBounds();
        report.line("buttons " + std::to_string(window->getNumButtons()));
        if (mode == "type")
        {
            if (auto* field = window->getTextEditor("PresetName"))
                field->setText("Typed Name");
            static_cast<juce::Component*>(window)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        }
        else if (mode == "escape")
            static_cast<juce::Component*>(window)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            owner.reset();
        return true;
    };
    std::function<void()> poll;
    poll = [&]
    {
        if (!act())
            juce::Timer::callAfterDelay(20, poll);
    };
    juce::Timer::callAfterDelay(100, poll);

    const PresetDialog dialog =
        PresetDialog::namePrompt("Edit preset name", "Enter the new preset name:", "PresetName", "Start");
    const juce::Point<int> ownerCentre = owner->getScreenBounds().getCentre();
    const PresetDialogAnswer answer = AlertWindowPresetDialogs::getInstance().run(dialog, *owner);
    report.line("result " + std::to_string(answer.result));
    report.line("text " + answer.text.toStdString());
    report.line(std::string("centred ") + (std::abs(windowBounds.getCentreX() - ownerCentre.x) <= 1 &&
                                                   std::abs(windowBounds.getCentreY() - ownerCentre.y) <= 1
                                               ? "yes"
                                               : "no"));
    report.line(std::string("owner ") + (owner != nullptr ? "alive" : "gone"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const char* reportPath = argc > 2 ? argv[argc - 1] : nullptr;
    if (reportPath == nullptr)
        return 2;
    Report report(reportPath);
    if (!report.isOpen())
        return 2;
    const juce::ScopedJuceInitialiser_GUI juce;
    if (mode == "save" && argc == 7)
        return save(argv[2], argv[3], std::atof(argv[4]), static_cast<unsigned>(std::atoi(argv[5])), report);
    if (mode == "readonly" && argc == 4)
        return readOnly(argv[2], report);
    if (mode == "alert" && argc == 4)
        return alert(argv[2], report);
    report.line("usage");
    return 2;
}
