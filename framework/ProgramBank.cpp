/*
 * Keeps an ordered bank of programs and converts it to and from its JSON document. Every path that
 * puts a program into the list (construction, copying, addProgram and fromJSON) stamps it with the
 * bank's name and version, and setName restamps them all. fromJSON checks the bank name and the
 * application before it changes the name, version or program list, then rebuilds the list from
 * copies of the prototype. The static helpers also serve ProgramBankAggregator when it reads the
 * bank-list document.
 */
#include "framework/ProgramBank.h"

#include <memory>

namespace Vantor
{
// Both methods ignore case, like indexOfProgram and addProgram, so "Lead" and "lead" order as
// equal.
int ProgramBank::ProgramComparator::compare(Program* const& a, Program* const& b) const
{
    return a->name.compareIgnoreCase(b->name);
}

bool ProgramBank::ProgramComparator::equals(Program* const& a, Program* const& b) const
{
    return a->name.equalsIgnoreCase(b->name);
}

// The descriptor is kept by address, so it must outlive the bank; toJSON and fromJSON read it
// later.
ProgramBank::ProgramBank(const String& bankName, const ApplicationDescriptor& applicationDescriptor)
    : ProgramBank(bankName, Program(applicationDescriptor.getDisplayName(), applicationDescriptor.getNumParameters()),
                  applicationDescriptor)
{
}

ProgramBank::ProgramBank(const String& bankName, const Program& bankPrototype,
                         const ApplicationDescriptor& applicationDescriptor)
    : name(bankName),
      version(applicationDescriptor.getVersionNumber()),
      prototype(bankPrototype),
      currentIndex(0),
      descriptor(&applicationDescriptor),
      readOnly(false)
{
    // The bank starts with one program, a copy of the prototype at index 0, which currentIndex
    // already points at.
    adopt(std::unique_ptr<Program>(new Program(prototype)));
}

ProgramBank::ProgramBank(const ProgramBank& other)
    : JSON::Convertible(other),
      name(other.name),
      version(other.version),
      prototype(other.prototype),
      currentIndex(other.currentIndex),
      metadata(other.metadata),
      descriptor(other.descriptor),
      readOnly(other.readOnly),
      file(other.file)
{
    appendCopiesOf(other);
}

ProgramBank& ProgramBank::operator=(const ProgramBank& other)
{
    // Needed because clearing the list below would empty the very list being copied from.
    if (&other == this)
        return *this;
    name = other.name;
    version = other.version;
    prototype = other.prototype;
    currentIndex = other.currentIndex;
    metadata = other.metadata;
    descriptor = other.descriptor;
    readOnly = other.readOnly;
    file = other.file;
    programs.clear();
    appendCopiesOf(other);
    return *this;
}

void ProgramBank::setName(const String& newName)
{
    if (readOnly)
        return;
    name = newName;
    // Keeps every program carrying the bank's name; Program::setBank works even on read-only
    // programs, so all of them follow.
    for (Program* program : programs)
        program->setBank(name, version);
}

void ProgramBank::addProgram(const Program& program, bool makeCurrent)
{
    // Copy first: the program may be the very one about to be replaced.
    std::unique_ptr<Program> copy(new Program(program));

    // Matching ignores case: adding "pad" to a bank holding "Lead" and "Pad" replaces index 1, and
    // with makeCurrent currentIndex becomes 1.
    int index = indexOfProgram(copy->name);
    if (index >= 0)
    {
        // The replace path does not go through adopt, so the copy is stamped with the bank's name
        // and version here.
        copy->setBank(name, version);
        programs.set(index, copy.release());
    }
    else
    {
        adopt(std::move(copy));
        index = programs.getSize() - 1;
    }
    if (makeCurrent)
        currentIndex = index;
}

int ProgramBank::indexOfProgram(const String& programName) const
{
    if (programName.isNull())
        return -1;
    for (int i = 0; i < programs.getSize(); ++i)
        if (programs[i]->name.equalsIgnoreCase(programName))
            return i;
    return -1;
}

void ProgramBank::toJSON(Variant& out)
{
    // These member names are the ones fromJSON reads back; the application's Vendor and Version
    // are written, but fromJSON compares only its Name.
    out.setMember("Name", Variant(name));

    Variant application = Variant::createObject();
    application.setMember("Name", Variant(descriptor->getDisplayName()));
    application.setMember("Vendor", Variant(descriptor->getVendor()));
    application.setMember("Version", Variant(descriptor->getVersionString(0)));
    out.setMember("Application", application);

    Variant attributes = Variant::createObject();
    attributes.setMember("Read Only", Variant(readOnly));
    attributes.setMember("Version", Variant(version));
    out.setMember("Attributes", attributes);

    if (metadata.count > 0)
    {
        Variant entries = Variant::createObject();
        metadata.forEachEntry([&entries](const String& key, const Variant& value) { entries.setMember(key, value); });
        out.setMember("Metadata", entries);
    }

    Variant list = Variant::createArray();
    for (Program* program : programs)
    {
        Variant element = Variant::createObject();
        program->toJSON(element);
        list.append(element);
    }
    out.setMember("Programs", list);
    out.setMember("Default Program", Variant(currentIndex));
}

OperationResult ProgramBank::fromJSON(const Variant& json)
{
    if (!json.isObject())
        return OperationResult::failure("JSON root is not an Object.");

    const Variant& nameMember = json.getMember("Name");
    if (!nameMember.isString())
        return OperationResult::failure("Program Bank Name not valid.");
    const String newName(nameMember.getString());
    // The name becomes the bank's file name in its folder.
    const OperationResult nameCheck = checkFileName(newName);
    if (!nameCheck.success)
        return nameCheck;

    const Variant& application = json.getMember("Application");
    if (!application.isObject())
        return OperationResult::failure("Application object not present.");
    const Variant& applicationName = application.getMember("Name");
    if (!applicationName.isString())
        return OperationResult::failure("Application name not valid.");
    // Without a descriptor there is no name to match, so every document is refused.
    const String& expectedName = descriptor != nullptr ? descriptor->getDisplayName() : String::null;
    if (expectedName.isNull() || !expectedName.equals(applicationName.getString()))
        return OperationResult::failure("Application name doesn't match.");

    // A missing Attributes object or a non-integer Version gives version 0; a missing or
    // non-boolean Read Only leaves readOnly as it was.
    std::int32_t newVersion = 0;
    const Variant& attributes = json.getMember("Attributes");
    if (attributes.isObject())
    {
        const Variant& readOnlyMember = attributes.getMember("Read Only");
        if (readOnlyMember.isBool())
            readOnly = readOnlyMember.getBool();
        const Variant& versionMember = attributes.getMember("Version");
        newVersion = versionMember.isInt() ? versionMember.getInt() : 0;
    }

    const Variant& entries = json.getMember("Metadata");
    if (!entries.isNull())
    {
        if (!entries.isObject())
            return OperationResult::failure("Metadata object not valid.");
        // Entries are merged into the existing map, which is not cleared, so keys the document
        // lacks keep their values.
        for (const NamedVariant& member : *entries.getObject())
            metadata.set(member.name, member.value);
    }

    const Variant& list = json.getMember("Programs");
    if (!list.isNull() && !list.isArray())
        return OperationResult::failure("Error parsing programs array.");

    // Name and version are set before the list is rebuilt so that adopt stamps the programs read
    // with the new ones.
    name = newName;
    version = newVersion;
    programs.clear();

    for (int i = 0; i < list.getSize(); ++i)
    {
        const Variant& element = list.getElement(i);
        if (!isObjectWithName(element))
            continue;
        // Starting from the prototype means parameters and metadata the element does not name keep
        // the prototype's values; a program that fails to read is freed with its unique_ptr.
        std::unique_ptr<Program> program(new Program(prototype));
        if (program->fromJSON(element).success)
            adopt(std::move(program));
    }

    // A damaged or stale "Default Program" must not index outside the list.
    currentIndex = indexWithin(json.getMember("Default Program"), programs.getSize());
    return OperationResult::ok();
}

OperationResult ProgramBank::checkFileName(const String& bankName)
{
    const char* const bytes = bankName.getBytes();
    // A null buffer or an empty name is refused, as is a leading dot, which covers "." and hidden
    // names.
    bool usable = bytes != nullptr && bytes[0] != 0 && bytes[0] != '.';
    for (const char* c = bytes; usable && *c != 0; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        // c[1] is at most the terminator, since *c is not 0 here. "a.b" passes, "a..b" fails at
        // its first dot, and a tab (0x09) fails as a control character.
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || (byte == '.' && c[1] == '.'))
            usable = false;
    }
    if (usable)
        return OperationResult::ok();
    return OperationResult::failure(
        "Program Bank Name can't be used as a file name: it must not be empty, start with a dot, or contain \"..\", "
        "slashes, backslashes or control characters.");
}

std::int32_t ProgramBank::indexWithin(const Variant& value, int count)
{
    if (count <= 0)
        return -1;
    // With count 3: 2 stays 2, while 5, -1 or a non-integer give 0; with count 0 the answer is -1
    // whatever the value.
    const std::int32_t index = value.isInt() ? value.getInt() : 0;
    return index >= 0 && index < count ? index : 0;
}

bool ProgramBank::isObjectWithName(const Variant& element)
{
    // getObject gives null for a non-object, which is refused; the member name is matched with
    // case.
    const Variant::MemberList* const members = element.getObject();
    if (members == nullptr)
        return false;
    for (const NamedVariant& member : *members)
        if (member.name.equals(String("Name")))
            return true;
    return false;
}

void ProgramBank::appendCopiesOf(const ProgramBank& other)
{
    for (const Program* program : other.programs)
        adopt(std::unique_ptr<Program>(new Program(*program)));
}

void ProgramBank::adopt(std::unique_ptr<Program> program)
{
    program->setBank(name, version);
    // Ownership passes only once the list has room for the pointer.
    programs.append(program.get());
    program.release();
}

} // namespace Vantor
