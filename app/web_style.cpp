#include "app/web_style.h"

const char* const kFooterHtml =
    "tillprint receipt printers<link rel=\"stylesheet\" href=\"/tillprint.css\"><script src=\"/tillprint.js\"></script>";

namespace {

// Below 700 px (a phone upright, a narrow window) the columns stack, a form's
// labels go above their fields, and a list table scrolls inside itself rather
// than widening the page.
constexpr const char kStyle[] = R"css(
@media (max-width: 700px) {
  .content { margin: 20px 0; }
  .row [class^="col-"] { float: none; width: 96%; }
  .footer { height: auto; position: relative; }
  .header div.nav, .header2 div.nav { white-space: normal; overflow-wrap: anywhere; }
  table.form, table.form tbody, table.form tr, table.form th, table.form td { display: block; min-width: 0; }
  table.form th { text-align: left; padding-bottom: 0; }
  table.form td { overflow-wrap: anywhere; }
  table.list { display: block; overflow-x: auto; }
  input, select, textarea { max-width: 100%; box-sizing: border-box; }
  img { max-width: 100%; }
  pre { overflow-x: auto; }
}
)css";

// PAPPL's "Add Printer" page lets the browser take only a bare host name or
// address; the server takes a port after it (host:9101, [v6]:9101) too, and
// says what it could not take.
constexpr const char kScript[] = R"js(
(function () {
  var host = document.querySelector('input[name=hostname]');
  if (!host) return;
  host.removeAttribute('pattern');
  host.placeholder = 'host, or host:port';
})();
)js";

}  // namespace

void addWebStyle(pappl_system_t* system) {
  papplSystemAddResourceString(system, "/tillprint.css", "text/css", kStyle);
  papplSystemAddResourceString(system, "/tillprint.js", "text/javascript", kScript);
}
