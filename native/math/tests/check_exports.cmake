# Compares the functions that LIBRARY exports with the functions of the public header.
set(expected
    packet_add_data packet_array_add_packet packet_array_free packet_array_init
    packet_array_init_with_capacity packet_array_length packet_array_ring_capacity packet_array_set_windows
    packet_calculate_statistic packet_free packet_get_timestamp_index packet_has_time
    packet_init ring_buffer_advance_head ring_buffer_alloc ring_buffer_available
    ring_buffer_free ring_buffer_init stat_add stat_init)
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TW] [A-Za-z][A-Za-z0-9_]*" entries "${listing}")
set(exported)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ [TW] " "" name "${entry}")
    list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
