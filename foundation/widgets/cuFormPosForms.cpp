/*
 * Holds window-position entries in a map keyed by text made from each window's address, with
 * order_ keeping the keys in insertion order for NewEnum. Add builds an entry, binds it to the
 * window and to this collection, and raises a standard error for a window already present; Item
 * and Remove raise one for an unknown window. The destructor detaches the remaining entries from
 * the collection.
 */
#include "foundation/widgets/cuFormPosForms.h"

#include "foundation/widgets/cuFormPosForm.h"
#include "platform/runtime/RaisedError.h"

#include <algorithm>

namespace {

[[noreturn]] void raiseCollectionError(int32_t number) {
  throw rt::standardError(number, QStringLiteral("cuFormPosForms"));
}

}  // namespace

cuFormPosForms::~cuFormPosForms() {
  for (auto& [key, entry] : items_) entry->SetParent(nullptr);
}

QString cuFormPosForms::KeyOf(QWidget* frm) {
  return QStringLiteral("A") + QString::number(reinterpret_cast<quintptr>(frm));
}

cuFormPosForm& cuFormPosForms::Item(QWidget* frm) {
  const auto it = items_.find(KeyOf(frm));
  if (it == items_.end()) raiseCollectionError(rt::kErrInvalidArgument);
  return *it->second;
}

std::vector<cuFormPosForm*> cuFormPosForms::NewEnum() const {
  std::vector<cuFormPosForm*> r;
  // order_ holds the same keys as items_, as Add and Remove keep it; at() would throw otherwise.
  for (const QString& k : order_) r.push_back(items_.at(k).get());
  return r;
}

cuFormPosForm& cuFormPosForms::Add(QWidget* frm, int32_t eMode) {
  const QString key = KeyOf(frm);
  if (items_.count(key)) raiseCollectionError(rt::kErrKeyInUse);
  auto entry = std::make_shared<cuFormPosForm>();
  entry->setForm(frm);
  entry->SetParent(this);
  entry->setMode(eMode);
  items_.emplace(key, entry);
  order_.push_back(key);
  return *entry;
}

bool cuFormPosForms::IsInCollection(QWidget* frm) const { return items_.count(KeyOf(frm)) > 0; }

void cuFormPosForms::Remove(QWidget* frm) {
  const QString key = KeyOf(frm);
  const auto it = items_.find(key);
  if (it == items_.end()) raiseCollectionError(rt::kErrInvalidArgument);
  // The entry may be the caller: it goes when the caller lets go of it.
  std::shared_ptr<cuFormPosForm> keep = it->second;
  items_.erase(it);
  std::erase(order_, key);
}
