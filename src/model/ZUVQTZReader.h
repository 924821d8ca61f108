// The composition readers: ZUVQTZReader for plain composition files ("qtz")
// and ZUVCompositionReader for the designer's packages ("composition", holding
// "Composition.qtz" and "CompositionInfo.xml"). Each published input of the
// composition becomes a typed attribute of the play; stop frames become
// triggers; files with patches the output engine must not run are refused.
#pragma once

#include "platform/composition/ZUVCompositionFile.h"
#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVQTZReader : public ZUVProjectAttributeReader {
  public:
    static std::unique_ptr<ZUVQTZReader> readerWithFile(const std::string &path,
                                                        ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes);
    ZUVQTZReader(const std::string &path, ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes);

    // Loads the composition once; stays none when it cannot be loaded.
    void ensureLoaded();
    const zuv::CompositionFile::Ptr &renderer() const { return renderer_; }
    const std::string &compositionPath() const { return compositionPath_; }
    ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes() const { return extendedAttributes_; }

    // ---- illegal patches --------------------------------------------------------------------
    void checkForIllegalPatches();
    static void findIllegalSubPatchesInMacroPatch(const zuv::Value &patch, std::set<std::string> &found);
    // Sorted class names of the forbidden patches found, or none.
    const std::optional<std::vector<std::string>> &illegalPatches() const { return illegalPatches_; }
    std::optional<std::vector<std::string>> humanReadableIllegalPatches() const;
    // The display name of a patch class as the patch registry has it; none for a class it does not know.
    static std::optional<std::string> humanReadableNameForPatchName(const std::string &className);

    // ---- inputs -------------------------------------------------------------------------------
    std::set<std::string> ignoredInputPorts() const;
    std::optional<std::vector<std::string>> readMenuItemsFromFileForInputPortNamed(const std::string &key) const;
    virtual void setAttributeLabelCategoryAndOrder(ZUVProjectAttribute &attribute, const std::string &inputKey,
                                                   const std::string &suggestedLabel) const;

    // ---- stop frames ----------------------------------------------------------------------------
    virtual std::optional<zuv::Value::Array> stopframes();
    static double stopframeTime(const zuv::Value &entry);
    static void setStopframes(const zuv::Value::Array &entries, ZUVProjectNode &node);
    // The play's resource path.
    virtual std::string path() const { return compositionPath_; }

    // ---- the reader contract ---------------------------------------------------------------------
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    std::vector<std::string> trackPrefixes() const override { return {"g"}; }
    ZUVProjectTimecode::Ptr duration() const override;
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override;

  protected:
    zuv::CompositionFile::Ptr renderer_;
    std::string compositionPath_;
    std::optional<std::vector<std::string>> illegalPatches_;
    ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes_;
};

class ZUV_EXPORT ZUVCompositionReader : public ZUVQTZReader {
  public:
    static std::unique_ptr<ZUVCompositionReader> readerWithFile(const std::string &packagePath,
                                                                ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes);
    ZUVCompositionReader(const std::string &packagePath, ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes);

    const std::optional<zuv::Value> &compositionInfo() const { return compositionInfo_; }
    const std::string &compositionName() const { return compositionName_; }

    // Inputs the designer published ("Component_<n>_<key>") take the label and
    // the component title from the package's information file.
    void setAttributeLabelCategoryAndOrder(ZUVProjectAttribute &attribute, const std::string &inputKey,
                                           const std::string &suggestedLabel) const override;
    std::optional<zuv::Value::Array> stopframes() override;
    std::string path() const override;
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    ZUVProjectTimecode::Ptr duration() const override;

  private:
    std::optional<zuv::Value> compositionInfo_;
    std::string compositionName_;
};
