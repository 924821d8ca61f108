// InspectorItem: one row of the inspector, the controls for one attribute key
// of one or more nodes. It builds the control that fits the attribute's type
// and key through the kit's inspector view, keeps it in step with the model,
// makes it read only for locked nodes and nodes on air or in the past, and
// turns every edit into a change: to its delegate when it has one, otherwise
// straight to the channel through the project client. Main thread only.
#pragma once

#include "guikit/ZUVGUIKitPopUpButton.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectNode.h"
#include "guikit/ZUVSlider.h"
#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class InspectorItem;
class ZUVGUIResources;
class ZUVInspectorView;
class ZUVProjectClient;

class ZUV_EXPORT InspectorItemDelegate {
  public:
    virtual ~InspectorItemDelegate();
    // A changed copy of the row's attribute, for the row's nodes.
    virtual void inspectorItem(InspectorItem *item, const ZUVProjectAttribute &changed,
                               const std::vector<ZUVProjectNode::Ptr> &nodes, bool isContinuous) = 0;
};

class ZUV_EXPORT InspectorItem : public QObject, public ZUVSliderDelegate, public ZUVPopUpButtonDelegate {
    Q_OBJECT
  public:
    using NodeList = std::vector<ZUVProjectNode::Ptr>;

    // The row's label comes from the attribute's name, the playing context of
    // an infinite-layer key, the metadata label or the skin's strings.
    InspectorItem(NodeList nodes, ZUVProjectAttribute::Ptr attribute, std::string key, ZUVProjectClient *project,
                  const ZUVGUIResources *resources = nullptr);
    ~InspectorItem() override;

    // Adds the row's controls to the group, connects them and applies the tense.
    void addToInspectorView(ZUVInspectorView *view, QWidget *group, int tense);
    // With names a pop-up; without names and a maximum of -1 nothing; else a
    // slider from 0 to the maximum.
    void addPopupButtonToInspectorView(ZUVInspectorView *view, QWidget *group, const QStringList *names,
                                       int64_t maxValue, int64_t selected);
    void setTense(int tense);

    // Model to view.
    void attributeChanged();
    void attributeFlagsChanged();

    void sliderStarting(ZUVSlider *slider) override;
    void sliderFinished(ZUVSlider *slider) override;
    void prepareMenuForPopupButton(ZUVPopUpButton *button) override;

    InspectorItemDelegate *delegate() const { return delegate_; }
    void setDelegate(InspectorItemDelegate *delegate) { delegate_ = delegate; }
    const ZUVProjectAttribute::Ptr &attribute() const { return attribute_; }
    const NodeList &nodes() const { return nodes_; }
    const std::string &key() const { return key_; }
    const QString &name() const { return name_; }
    int order() const { return order_; }
    bool readOnly() const { return readOnly_; }
    QWidget *control() const { return control_; }
    ZUVSlider *slider() const { return slider_; }

    // The fixed value names of an index key, or none.
    static const std::vector<std::string> *fixedIndexNames(std::string_view key);

  public slots:
    // The action of every control of the row.
    void controlAction(QObject *sender);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void addControls(ZUVInspectorView *view, QWidget *group);
    void addTrackPopup(ZUVInspectorView *view, QWidget *group);
    void addEventPopup(ZUVInspectorView *view, QWidget *group);
    void addDurationReadout(ZUVInspectorView *view, QWidget *group);
    void addTimecodeField(ZUVInspectorView *view, QWidget *group);
    void addNumberField(ZUVInspectorView *view, QWidget *group, double minimum, double maximum, bool withSlider);
    void connectControls();
    // The content-track contexts, in the client's order.
    std::vector<std::string> contentTrackIds() const;
    // The event children of the focus node, in child order.
    NodeList eventNodes() const;
    // Sets the copy from the sender; false when nothing is to be sent.
    bool takeValueFromSender(QObject *sender, ZUVProjectAttribute &copy);
    void send(const ZUVProjectAttribute &copy);
    QString numberText(double value) const;

    InspectorItemDelegate *delegate_ = nullptr;
    NodeList nodes_;
    ZUVProjectAttribute::Ptr attribute_;
    std::string key_;
    ZUVProjectClient *project_ = nullptr;
    const ZUVGUIResources *resources_ = nullptr;
    QString name_;
    int order_ = 0;
    QPointer<QWidget> control_;
    QPointer<ZUVSlider> slider_;
    bool blockUpdate_ = false;
    bool sliding_ = false;
    bool readOnly_ = false;
    int tense_ = 1;
    // A double or index field shows a number; its bounds reject what lies outside.
    double fieldMinimum_ = ZUVProjectAttribute::kDoubleMinimum, fieldMaximum_ = ZUVProjectAttribute::kDoubleMaximum;
};
