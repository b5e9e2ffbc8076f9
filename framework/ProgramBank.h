#pragma once

#include "core/Comparator.h"
#include "core/HashMap.h"
#include "core/JSON.h"
#include "core/Set.h"
#include "core/Singleton.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/Program.h"

#include <cstdint>
#include <memory>

namespace Vantor
{

// A named, ordered collection of programs with a current program, a prototype
// every program read into the bank starts from, free bank metadata and a
// read-only flag. Every program it holds carries the bank's name and version.
// Stored as one JSON file, the bank document, named after the bank.
class ProgramBank : public JSON::Convertible
{
public:
    // Orders programs by name without regard to case.
    class ProgramComparator : public AbstractComparator<Program*>, public Singleton<ProgramComparator>
    {
    public:
        int compare(Program* const& a, Program* const& b) const override;
        bool equals(Program* const& a, Program* const& b) const override;
    };

    using MetadataMap = HashMap<String, Variant, DefaultHashGenerator>;

    // A bank whose prototype has the descriptor's display name as model and
    // its parameter count; it holds one copy of the prototype.
    ProgramBank(const String& bankName, const ApplicationDescriptor& applicationDescriptor);
    // A bank built on a copy of the given prototype; it holds one copy of it.
    ProgramBank(const String& bankName, const Program& bankPrototype,
                const ApplicationDescriptor& applicationDescriptor);
    // Copies of every program, each carrying this bank's name.
    ProgramBank(const ProgramBank& other);
    ProgramBank& operator=(const ProgramBank& other);
    ~ProgramBank() override = default;

    // Banks are equal when their names are equal ignoring case.
    bool operator==(const ProgramBank& other) const { return name.equalsIgnoreCase(other.name); }

    // Renames the bank and every program's bank; nothing on a read-only bank.
    void setName(const String& newName);
    // A copy of the program replaces the first program of the same name
    // (ignoring case), in place, or is appended; makeCurrent selects it. The
    // program may be one of this bank's own.
    void addProgram(const Program& program, bool makeCurrent);
    // Index of the first program whose name equals name ignoring case; -1
    // when there is none or the name is null.
    int indexOfProgram(const String& programName) const;

    // Writes the bank document into out, which must be an object.
    void toJSON(Variant& out) override;
    // Reads a bank document into this bank. The first fault ends the reading
    // with its message; what earlier steps changed stays changed. Program
    // elements that do not read are dropped without a message.
    OperationResult fromJSON(const Variant& json) override;

    // {true, "OK"} for a name that can serve as the base name of the bank's
    // file in its folder; a failure for a name that is empty, starts with a
    // dot, holds "..", a path separator or a control character.
    static OperationResult checkFileName(const String& bankName);
    // True for an object that has a member "Name" of any type: the shape of
    // a program element of a bank document and of a bank element of a
    // bank-list document.
    static bool isObjectWithName(const Variant& element);
    // The current index a document names (an integer member), kept inside a
    // list of count entries: a missing or outside value gives 0, an empty
    // list -1.
    static std::int32_t indexWithin(const Variant& value, int count);

    String name;
    // The application's version number when the bank was made or read.
    std::int32_t version;
    OwnedPointersSet<Program, ObjectAllocator> programs;
    Program prototype;
    // Index of the current program; -1 only for a bank without programs.
    std::int32_t currentIndex;
    MetadataMap metadata{16, 0.75f};
    const ApplicationDescriptor* descriptor;
    bool readOnly;
    // The file the bank was read from; a null path for a bank that came from
    // no file. Saving and deleting the bank go to this file, so that of two
    // files holding banks of one name only the bank's own is touched.
    File file;

private:
    void appendCopiesOf(const ProgramBank& other);
    // Gives the program this bank's name and version and appends it.
    void adopt(std::unique_ptr<Program> program);
};

} // namespace Vantor
