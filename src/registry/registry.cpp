// Placeholder so the program links while the registry is being written.
#include "registry/registry.h"

namespace tolvik::registry {

base::Expected<const Package*> Registry::Get(std::string_view name) const {
  return base::fail("软件包 [" + std::string(name) + "] 不存在");
}

std::vector<const Package*> Registry::List() const { return {}; }

base::Expected<Registry> Load(const std::string&, const osdetect::OSInfo&) { return Registry(); }

}  // namespace tolvik::registry
