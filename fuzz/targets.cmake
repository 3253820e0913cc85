# The fuzz targets, one per reader of outside input and a whole session driven by any key
# stream. Included where quipwall_fuzzer(name source) makes ${FUZZ_PREFIX}name: with libFuzzer
# (fuzz/CMakeLists.txt), or with a plain main that replays kept inputs (tests/CMakeLists.txt).
quipwall_fuzzer(config ${FUZZ_DIR}/config_reader.cpp)
quipwall_fuzzer(custom_dropfile ${FUZZ_DIR}/custom_dropfile.cpp)
target_sources(${FUZZ_PREFIX}custom_dropfile PRIVATE ${FUZZ_DIR}/dropfile_model.cpp)
quipwall_fuzzer(screen ${FUZZ_DIR}/screen_interpreter.cpp)
quipwall_fuzzer(colour_words ${FUZZ_DIR}/colour_words.cpp)
quipwall_fuzzer(stored_lines ${FUZZ_DIR}/stored_lines.cpp)
quipwall_fuzzer(wall_file ${FUZZ_DIR}/wall_file.cpp)
quipwall_fuzzer(history_file ${FUZZ_DIR}/history_file.cpp)
quipwall_fuzzer(telnet ${FUZZ_DIR}/telnet_filter.cpp)
quipwall_fuzzer(session ${FUZZ_DIR}/session.cpp)
quipwall_fuzzer(ftn_packet ${FUZZ_DIR}/ftn_packet.cpp)
quipwall_fuzzer(ftn_jam ${FUZZ_DIR}/ftn_jam.cpp)
quipwall_fuzzer(ftn_text ${FUZZ_DIR}/ftn_text.cpp)
quipwall_fuzzer(exports ${FUZZ_DIR}/exports.cpp)
target_link_libraries(${FUZZ_PREFIX}exports PRIVATE sysop)

# One target per drop-file format: the same reader driver under each file name.
foreach(pair doorsys:DOOR.SYS door32:DOOR32.SYS chaintxt:CHAIN.TXT sfdoors:SFDOORS.DAT
             callinfo:CALLINFO.BBS dorinfo:DORINFO1.DEF exitinfo:EXITINFO.BBS)
  string(REPLACE ":" ";" kind_and_file ${pair})
  list(GET kind_and_file 0 kind)
  list(GET kind_and_file 1 file)
  quipwall_fuzzer(drop_${kind} ${FUZZ_DIR}/dropfile_reader.cpp)
  target_sources(${FUZZ_PREFIX}drop_${kind} PRIVATE ${FUZZ_DIR}/dropfile_model.cpp)
  target_compile_definitions(${FUZZ_PREFIX}drop_${kind} PRIVATE DROP_FILE_NAME="${file}")
endforeach()
