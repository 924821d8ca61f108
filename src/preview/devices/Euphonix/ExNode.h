// ExNode: the application's node on the surfaces; its own events need no answer.
#pragma once

#include "platform/devices/ZUVEuCon.h"

class ZUV_EXPORT ExNode : public EuNode {
  public:
    void Callback(const EuEvent &) override {}
};
