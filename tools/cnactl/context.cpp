/*
 * Keeps the process's single RunContext, built on the first call.
 */
#include "context.h"

namespace cnactl {

RunContext& context() {
    static RunContext run;
    return run;
}

}  // namespace cnactl
