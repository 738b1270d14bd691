/*
 * Loads and stores a category's icon in the command database, converting between picture and field
 * bytes; any exception goes to gErr->ErrReRaise with this module's source and the function's name.
 */
#include "catalogue/widgets/mdlCommand_categoriesw.h"

#include "catalogue/commands/mdlCommand_categories.h"
#include "catalogue/tables/TableCategories.h"
#include "foundation/cuAppError.h"

namespace {

const QString kSource = QStringLiteral("mdlCommand");

}  // namespace

// The caller chooses the database here, while saving always calls CommandDB with no argument.
std::optional<Picture> fCatIconLoad(int32_t CID, jet::Database* db) {
  try {
    return PictureOfFieldBytes(CategoryIconBytes(CommandDB(db), CID));
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatIconLoad"));
  }
}

void fCatIconSave(int32_t CID, const Picture& picture) {
  try {
    CategoryIconStore(CommandDB(), CID, PictureFieldBytes(picture, false));
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatIconSave"));
  }
}
