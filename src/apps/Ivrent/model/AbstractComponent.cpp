#include "AbstractComponent.h"

#include "Attribute.h"
#include "Composition.h"

Composition *AbstractComponent::composition() const {
    if (entity().relationshipNamed("composition")) return dynamic_cast<Composition *>(objectForKey("composition"));
    // A filter belongs to the composition of its component.
    if (auto *owner = dynamic_cast<AbstractComponent *>(objectForKey("component"))) return owner->composition();
    return nullptr;
}

double AbstractComponent::renderTimepoint() const {
    const Composition *owner = composition();
    return owner ? owner->editorTimepoint() : 0;
}

void AbstractComponent::attributeValueChanged(Attribute *) {
    willChangeValueForKey("attributes");
    didChangeValueForKey("attributes");
}

std::vector<Attribute *> AbstractComponent::attributes() const {
    std::vector<Attribute *> all;
    for (ZUVManagedObject *object : objectsForKey("attributes"))
        if (auto *attribute = dynamic_cast<Attribute *>(object)) all.push_back(attribute);
    return all;
}

void AbstractComponent::sendChangeNotificationForValueOfAnimateableAttributes() {
    for (Attribute *attribute : attributes())
        if (attribute->animateable()) {
            attribute->willChangeValueForKey("currentValue");
            attribute->didChangeValueForKey("currentValue");
        }
}
