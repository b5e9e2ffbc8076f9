#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <optional>

// The standalone program's settings file: where it lives, its keys, and the
// careful reading of what it holds. The file is the user's to edit or damage,
// so every value is checked before it is used: a value that does not read
// back as what the program writes counts as absent, and the others still
// count.
class StandaloneSettings
{
public:
    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* shouldMuteInputKey = "shouldMuteInput";
    static constexpr const char* filterStateKey = "filterState";
    static constexpr const char* windowXKey = "windowX";
    static constexpr const char* windowYKey = "windowY";

    // Far above anything the program writes (a device set-up and one
    // program's state take a few kilobytes): a larger file is not read, and
    // the program writes none (store).
    static constexpr std::int64_t maximumFileSize = 1 << 20;

    // The product's name and version, as the application and its settings
    // file are known by.
    static juce::String getApplicationName();
    static juce::String getApplicationVersion();

    // "Quarnet", ".settings", XML, saved 3000 ms after a change, keys
    // compared with case, per user, in getFolder(): on this platform the file
    // is ~/.config/Quarnet/Quarnet.settings.
    static juce::PropertiesFile::Options getOptions();

    // Where Linux programs keep a user's settings: "Quarnet" in
    // $XDG_CONFIG_HOME (an absolute path), else in ~/.config. Read from the
    // environment on every call. It holds the settings file and the lock of
    // the running program.
    static juce::File getFolder();

    // ~/.Quarnet, where earlier versions kept the settings file.
    static juce::File getEarlierFolder();

    // What moving the earlier versions' folder found and did.
    enum class EarlierFolder
    {
        // None there: nothing to do.
        absent,
        // Moved whole to getFolder(), in one rename.
        moved,
        // Left as it is: getFolder() exists already, or the rename failed
        // (another file system, no permission). The message says which.
        leftInPlace,
    };

    // Once, before the program first touches its settings folder: the earlier
    // versions' folder becomes getFolder() when that does not exist yet. A
    // folder at the new place is never replaced and nothing is copied, so
    // nothing of either is lost. `message` gets what the user is told when
    // the folder is left in place.
    static EarlierFolder moveEarlierFolder(juce::String& message);

    // Deeper than anything the program writes (PROPERTIES, VALUE, the device
    // set-up and its MIDI inputs), and more values than it has keys.
    static constexpr int maximumNesting = 16;
    static constexpr int maximumValues = 256;

    // What the check before the program opens its settings file found.
    enum class FileCheck
    {
        // No file, or one the program reads.
        usable,
        // Unreadable, and now kept under the same name with ".damaged"
        // appended (replacing an older such file).
        setAside,
        // Unreadable, and it could not be set aside (a read-only folder, or
        // a folder of that name in the way): it must not be opened, and
        // nothing may be saved over it.
        unusable,
    };

    // Before the program opens its settings file: a file that cannot be read
    // as a settings file (not a regular file, larger than maximumFileSize, not
    // a well-formed document as isWellFormedDocument checks it, or not a
    // properties document, such as truncated XML) is set aside, so that the
    // program starts with defaults and its next save does not overwrite what
    // the user had. JUCE's reader sees a file only once it passed
    // isWellFormedDocument.
    static FileCheck setAsideIfUnreadable(const juce::File& file);

    // True for a settings document of the form JUCE's properties file writes,
    // and nothing beyond it: at most maximumFileSize bytes of valid UTF-8
    // (an optional byte-order mark), an optional XML declaration, the root
    // element "PROPERTIES" without attributes, and below it elements with
    // attributes, text and character references (the five named ones and
    // numeric ones) only: no document type declaration or entity of its own,
    // no comment, processing instruction or CDATA section, at most
    // maximumNesting elements deep and maximumValues values. A value that
    // JUCE reads as XML again (one whose text begins with "<") must itself be
    // one such element. Checked before JUCE's XML reader sees the file: that
    // reader reads past its buffer on broken UTF-8 and expands entities
    // without limit.
    static bool isWellFormedDocument(const void* data, size_t size);

    // The same rules for a text holding one element (and white space around
    // it), such as the device set-up's.
    static bool isWellFormedElement(const juce::String& text);

    // "filterState": the state block, only when the text is exactly what
    // juce::MemoryBlock::toBase64Encoding writes (decimal byte count, ".",
    // then exactly the characters of that many bytes from JUCE's table) and
    // the block is not empty. JUCE's decoder alone would allocate whatever
    // size the prefix claims and skip characters it does not know.
    static std::optional<juce::MemoryBlock> decodeState(const juce::String& text);

    // "shouldMuteInput": "1" or "0" as written, also "true" and "false";
    // anything else keeps the input muted.
    static bool readMuteInput(const juce::PropertySet& settings);

    // "audioSetup": the device set-up element, or null when absent, not a
    // well-formed element (isWellFormedElement), not a "DEVICESETUP" element,
    // or implausibly long.
    static std::unique_ptr<juce::XmlElement> readAudioSetup(const juce::PropertySet& settings);

    // "windowX" and "windowY": the saved position when both are plain
    // integers within the reach of any screen (|v| below 1e6) and neither is
    // -100 (the mark of no position).
    static std::optional<juce::Point<int>> readWindowPosition(const juce::PropertySet& settings);

    // Sets a value the program writes, unless the settings would then no
    // longer read back at the next start: the document JUCE's properties file
    // writes for them (writeDocument, beside the settings file) must pass
    // isWellFormedDocument (within maximumFileSize, maximumValues and
    // maximumNesting). A value refused is not set, so the file keeps what it
    // had; the caller tells the user. Where the document cannot be written at
    // all (a folder the user may not write to, a full disk), neither can the
    // settings file, which JUCE's save then leaves as it was: the value is
    // set. Returns whether the value is now the one given.
    static bool store(juce::PropertySet& settings, juce::StringRef key, const juce::var& value);

    // What JUCE's properties file, with the program's options, writes for
    // these values: it saves them into a hidden temporary file beside
    // `beside` (in the system's temporary folder when that is no file),
    // deleted afterwards, and the bytes are read back from it, no more than
    // maximumFileSize + 1 of them (enough for isWellFormedDocument to refuse
    // a larger file). None when it could not be written or read back.
    static std::optional<juce::MemoryBlock> writeDocument(const juce::StringPairArray& values,
                                                          const juce::File& beside);

    // Where a window of the given size goes for a saved position, given the
    // user areas of the displays present now (the main display first). A
    // window that lies wholly on the displays stays exactly where it was.
    // Otherwise it opens on the display it overlaps most, and when it fits
    // that display it is moved the least distance that puts it wholly on it
    // (as after a move to a smaller screen, whose edge would cut off the
    // close button). A window larger than that display stays while at least
    // 50 pixels of its title bar's width (the whole width for a narrower
    // window) and half its height lie on a display, so it can still be
    // grabbed there. A window on no display (the display it was on is gone)
    // is centred on the main display. Without any display the saved position
    // stays.
    static juce::Rectangle<int> placeOnScreen(juce::Point<int> savedPosition, int width, int height, int titleBarHeight,
                                              const juce::Array<juce::Rectangle<int>>& displayAreas);
};
