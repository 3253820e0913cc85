// Without Google Benchmark (libbenchmark-dev; scripts/deps.sh bench installs it) the inner
// operations are not measured: the table says so.
#include "bench/table.h"

namespace bench {

void inner_runs() {
    add_row({"Inner operations (od_set_attrib, od_printf, od_puttext, interpreter)",
             "not built: Google Benchmark missing", "", "", ""});
}

}  // namespace bench
