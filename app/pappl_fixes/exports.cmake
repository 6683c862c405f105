# The PAPPL 1.3.1, libcups and avahi functions the program defines again to
# mend them, and the sources of app/pappl_fixes/. PAPPL reaches a function
# through the program's dynamic symbol table, so each is exported by name;
# docs/pappl-fixes.md has a row for each (the pappl_fixes_table test holds
# the two together).
set(PAPPL_FIXES_EXPORTS
  _papplJobCopyDocumentData        # document_receive
  _papplClientHaveDocumentData     # document_receive
  _papplJobProcess                 # job_start
  papplJobCancel                   # job_start
  papplPrinterCancelAllJobs        # job_start
  papplDeviceOpen                  # device_turn
  papplDeviceClose                 # device_turn
  papplPrinterCreate               # printer_number
  _papplSystemProcessIPP           # create_printer_device
  _papplMainloopGetServerPath      # mainloop_socket
  _papplMainloopConnect            # mainloop_socket
  papplSystemAddListeners          # local_socket_access
  _papplClientRun                  # client_gate
  _papplClientProcessHTTP          # request_checks
  _papplClientProcessIPP           # request_checks
  _papplSystemFindResourceForPath  # request_checks
  _papplClientCreate               # connection_limits
  _papplClientDelete               # connection_limits
  ippCreateRequestedArray          # requested_attributes
  avahi_service_browser_new        # avahi_lookups
  avahi_service_resolver_new       # avahi_lookups
  avahi_record_browser_new         # avahi_lookups
  papplLocGetString                # loc_strings
  ippAddStrings                    # strings_languages
  _papplPrinterCopyAttributesNoLock # printer_answer
  papplSystemHashPassword          # password_hash
  _papplJobValidateDocumentAttributes # document_format
  _papplPrinterCleanJobsNoLock     # history_order
  cupsArrayFirst                   # history_order
  cupsArrayNext                    # history_order
  papplClientRespond               # save_answer
  _papplSystemFindMIMEFilter       # format_parameters
  papplClientGetForm               # form_checks
  _papplPrinterCopyStateNoLock     # state_message
)

set(PAPPL_FIXES_SOURCES
  install.cpp
  avahi_lookups.cpp
  client_gate.cpp
  connection_limits.cpp
  create_printer_device.cpp
  default_guard.cpp
  device_turn.cpp
  document_format.cpp
  document_receive.cpp
  history_order.cpp
  format_parameters.cpp
  form_checks.cpp
  job_gate.cpp
  job_journal.cpp
  job_start.cpp
  job_upkeep.cpp
  listen_ports.cpp
  loc_strings.cpp
  local_socket_access.cpp
  mainloop_socket.cpp
  password_hash.cpp
  printer_number.cpp
  printer_answer.cpp
  request_checks.cpp
  requested_attributes.cpp
  save_answer.cpp
  served_host.cpp
  server_stop.cpp
  state_message.cpp
  status_command.cpp
  strings_languages.cpp
)
