-- A new organization's units are the user's own entries: it gets the blank
-- rows of its other multi-record sets, but no blank unit (D16) row, which
-- would stand numbered 1 above its real units and be taken as its first unit.
CREATE OR REPLACE PROCEDURE PRO_INSERTORGRECORD(_as_code varchar)
  LANGUAGE plpgsql AS $$
DECLARE
  code varchar := trim(coalesce(_as_code, ''));
  had_units boolean;
BEGIN
  SELECT EXISTS (SELECT 1 FROM D16 WHERE D0107 = code) INTO had_units;
  PERFORM VARNEL_INSERT_BLANK_ROWS('D01', 'D0107', code);
  IF NOT had_units THEN
    DELETE FROM D16 WHERE D0107 = code;
  END IF;
END $$;
