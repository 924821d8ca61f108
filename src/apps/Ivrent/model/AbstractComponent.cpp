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

std::vector<Attribute *> AbstractComponent::attributes() const { return objectsForKeyAs<Attribute>("attributes"); }

void AbstractComponent::sendChangeNotificationForValueOfAnimateableAttributes() {
    for (Attribute *attribute : attributes())
        if (attribute->animateable()) {
            attribute->willChangeValueForKey("currentValue");
            attribute->didChangeValueForKey("currentValue");
        }
}
