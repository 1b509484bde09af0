-- Whether an organization code lies in the range of the current session: the
-- range is the organization code the filling program sets with
-- set_config('varnel.unit_range', code, ...); the code itself and every code
-- below it (the code, "." and more) are inside. Without a range nothing is.
-- Answers '1' or '0'; the stored cell queries call it on D01.D0107.
CREATE FUNCTION uf_isinunitrange(code text) RETURNS text
  LANGUAGE sql STABLE AS $$
  SELECT CASE
           WHEN code IS NULL OR coalesce(current_setting('varnel.unit_range', true), '') = '' THEN '0'
           WHEN code = current_setting('varnel.unit_range', true)
             OR left(code, length(current_setting('varnel.unit_range', true)) + 1)
                = current_setting('varnel.unit_range', true) || '.' THEN '1'
           ELSE '0'
         END
$$;
