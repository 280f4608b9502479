-- The two roles of the shared history, run by the database's owner once the
-- program's tables are there (orbi3-cli history server-init), e.g.
--   psql -d orbi3 -f orbi3-server-roles.sql
-- The roles are made beforehand, with passwords set by the administrator
-- (\password orbi3_writer) or certificates; the program stores none.
--
-- Writers (stations and engineers' laptops) add records and reads and look
-- at them; nobody but the owner changes or removes them.
GRANT SELECT ON orbi3_schema, records TO orbi3_writer;
GRANT SELECT, INSERT ON sites, devices, device_records, reads TO orbi3_writer;
-- Readers (the office) only look.
GRANT SELECT ON orbi3_schema, sites, devices, device_records, reads, records TO orbi3_reader;
