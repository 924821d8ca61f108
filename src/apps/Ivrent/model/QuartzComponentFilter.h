// An image filter of a component: an image-filter composition applied to the
// component's image during a span of the component's time. The chosen
// composition is wrapped in a macro ("Filter <name>") that switches between
// the unfiltered and the filtered image by time: patch time t gives the
// filtered image while start <= t <= start + duration (published "start" and
// "duration"; 0 and 100000 s by default) and the input image otherwise.
//
// The span stays within the component's: a start before the component's
// becomes its start, one after its end becomes that end - 0.5 s; an end
// before the component's start becomes that start + 0.5 s, one after its end
// becomes that end. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/composition/ZUVQCImageFilters.h"

#include <memory>
#include <string>

class QuartzComponent;

class ZUV_EXPORT QuartzComponentFilter : public AbstractComponent {
  public:
    // The wrapper of an image-filter composition, written to the cache folder
    // as "<name>-Wrapped-Filter.qtz"; empty when the file cannot be read or the
    // wrapper not written.
    static std::string wrappedFilterFromFile(const std::string &path);
    // The same for a composition given as its file dictionary and name (the
    // runtime's own compositions have no file).
    static std::string wrappedFilterFromDictionary(const zuv::Value &dictionary, const std::string &name);
    // initWithComposition:component:context: a filter of the composition file
    // spanning the component; none when the file does not load. The caller adds
    // it to the component's filters.
    static std::shared_ptr<QuartzComponentFilter> filterWithComposition(const zuv::QCRepositoryComposition &chosen,
                                                                        QuartzComponent &component,
                                                                        ZUVManagedObjectContext &context);
    // initWithDictionaryData:component:context: attached to the component.
    static std::shared_ptr<QuartzComponentFilter> filterWithDictionaryData(const zuv::Value &data,
                                                                           QuartzComponent &component,
                                                                           ZUVManagedObjectContext &context);

    QuartzComponent *component() const;
    std::string identifier() const { return valueForKey("identifier").toString(); }
    double renderTimepoint() const override;
    void setStartTime(double seconds) override;
    void setEndTime(double seconds) override;
    bool shallCreateAttributeForKey(const std::string &key) const override;
    void attributeValueChanged(Attribute *attribute) override;
    zuv::Value dictionaryWithData() const override;
    std::string previewOutputPort() const override { return "output"; }
    void removeFilterFromComponent();

  private:
    void notifyComponentFilters();
};
