// ExNode: the application's node on the surfaces; its own events need no answer.
#pragma once

#include "ZUVEuCon.h"

class ExNode : public EuNode {
  public:
    void Callback(const EuEvent &) override {}
};
