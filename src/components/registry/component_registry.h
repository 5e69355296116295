// The registration of the classes view resources name: the framework's own
// classes the resources use, then the component classes, in this order,
// each a four-character class id and a creator that builds the object
// from a view-resource stream.  The application registers them once,
// before the first view is read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelk {

class LPane;
class LStream;

using ComponentCreator = LPane* (*)(LStream& stream);

struct ComponentRegistration {
  uint32_t id;
  const char* class_name;
  // Null for a class that is not built yet: its id stays unregistered, and
  // a view naming it fails to build.
  ComponentCreator creator;
};

// The whole table, in registration order.
std::span<const ComponentRegistration> ComponentRegistrations();

// Registers every class of the table that has a creator with the class
// registry; answers the ids that have none.
std::vector<uint32_t> RegisterComponentClasses();

}  // namespace zelk
