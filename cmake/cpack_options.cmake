# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). A .zip dates its entries in the
# packer's local time (DOS times have no zone): packed in UTC, the .zip is the same bytes in
# every time zone.
set(ENV{TZ} UTC0)
