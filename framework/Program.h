#pragma once

#include "core/JSON.h"
#include "framework/ParametricComponent.h"

namespace Vantor
{

// A preset: parameters and metadata plus the model it belongs to, its name,
// the bank that holds it and that bank's version, and four flags. Its defaults
// are its saved state, so resetting to defaults returns to the program as last
// stored. Converts itself to and from the program document.
class Program : public ParametricComponent, public JSON::Convertible
{
public:
    // numParameters generic parameters at 0.5, named "Default", copyable, in no bank.
    Program(const String& model, int numParameters);
    // A deep copy; `modified` is cleared.
    Program(const Program& other);
    // A writable, copyable, saved copy of source under a new name whose
    // defaults are its values.
    Program(const String& newName, const Program& source);
    Program& operator=(const Program& other);
    ~Program() override = default;

    // Changes nothing on a read-only program.
    void setName(const String& newName);
    // Also on a read-only program.
    void setBank(const String& bankName, int bankVersion);
    // Every parameter and metadata value of other whose name this program has
    // too, through this program's setters.
    void applyValuesFrom(const Program& other);

    const String& getName() const noexcept { return name; }
    const String& getModel() const noexcept { return model; }
    const String& getBank() const noexcept { return bank; }
    int getVersion() const noexcept { return version; }
    bool isModified() const noexcept { return modified; }

    // Setting a value that differs marks the program modified.
    void setParameterValue(const String& name, float value) override;
    void setParameterValue(int index, float value) override;
    void setParameterDefault(const String& name, float value) override;
    void setParameterDefault(int index, float value) override;
    void setMetadataValue(const String& name, const Variant& value) override;
    void setMetadataDefault(const String& name, const Variant& value) override;
    void resetToDefaults(bool notify) override;
    void storeAsDefaults() override;

    // Sets the document's members in out (which must be an object); members of
    // other names stay.
    void toJSON(Variant& out) override;
    // Reads a document into this program: only the parameters and metadata
    // entries it names and this program has are replaced. The first fault ends
    // the reading; what was read before it stays.
    OperationResult fromJSON(const Variant& json) override;

    String model;
    String name;
    // Set by the parameter path on the host's threads, read by the editor.
    RelaxedAtomic<bool> modified{false};
    bool readOnly = false;
    // Put into a bank from a host state and not yet written to a bank file.
    bool unsaved = false;
    bool copyable = true;
    String bank;
    int version = 0;
};

} // namespace Vantor
