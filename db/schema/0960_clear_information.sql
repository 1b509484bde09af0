-- Initialisation of an installation's records: empties every organization,
-- person and applicant information set (business types D, A and C that exist
-- as tables) and the transfer records, keeping the structure, code tables,
-- users, rights and the operation log. Runs in the caller's transaction.

CREATE OR REPLACE PROCEDURE PRO_CLEARINFO()
LANGUAGE plpgsql AS $$
DECLARE
  t text;
BEGIN
  FOR t IN
    SELECT lower(NAME) FROM OS_TABLE
     WHERE trim(BUSINESSTYPE) IN ('D', 'A', 'C') AND NAME ~ '^[A-Z][A-Z0-9_]{0,29}$'
       AND to_regclass(format('public.%I', lower(NAME))) IS NOT NULL
     ORDER BY NAME
  LOOP
    EXECUTE format('DELETE FROM %I', t);
  END LOOP;
  FOREACH t IN ARRAY ARRAY['sys_partymember_transfer', 'transset'] LOOP
    IF to_regclass(format('public.%I', t)) IS NOT NULL THEN
      EXECUTE format('DELETE FROM %I', t);
    END IF;
  END LOOP;
END;
$$;
